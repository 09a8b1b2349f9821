#include "service/authorization_texts.h"

#include <iterator>

namespace {

constexpr SAuthorizationTexts kTexts[] = {
    // English
    {
        .thisPage = L"This Page",
        .scanner = {L"Scanner Security", L"wants to use your scanner:"},
        .localFile = {L"File Security", L"wants to access your local file:"},
        .camera = {L"Camera Security", L"wants to use your camera:"},
        .choices = {L"Allow Once", L"Always Allow", L"Block Once", L"Always Block"},
        .ok = L"OK",
        .cancel = L"Cancel",
    },
    // French
    {
        .thisPage = L"Cette page",
        .scanner = {L"Sécurité du scanneur", L"Veut utiliser votre scanner:"},
        .localFile = {L"Sécurité des fichiers", L"Veut accéder à votre fichier local:"},
        .camera = {L"Sécurité de caméra", L"Veut utiliser votre appareil photo:"},
        .choices = {L"Autoriser une seule fois", L"Toujours autoriser", L"Bloquer une fois", L"Bloquer toujours"},
        .ok = L"D'accord",
        .cancel = L"Annuler",
    },
    // Arabic
    {
        .thisPage = L"هذه الصفحة",
        .scanner = {L"الأمن الماسح الضوئي", L"يريد استخدام الماسح الضوئي:"},
        .localFile = {L"الأمن ملف", L"يريد الوصول إلى ملف المحلي:"},
        .camera = {L"كاميرا الأمن", L"يريد استخدام الكاميرا:"},
        .choices = {L"السماح مرة واحدة", L"اسمح دائما", L"كتلة مرة واحدة", L"دائما بلوك"},
        .ok = L"حسنا",
        .cancel = L"إلغاء",
    },
    // Spanish
    {
        .thisPage = L"Esta página",
        .scanner = {L"Seguridad del escáner", L"Quiere usar su escáner:"},
        .localFile = {L"Seguridad de archivos", L"Desea acceder a su archivo local:"},
        .camera = {L"Seguridad de la cámara", L"Quiere usar su cámara:"},
        .choices = {L"Permitir una vez", L"Permitir siempre", L"Bloquear una vez", L"Bloquear siempre"},
        .ok = L"DE ACUERDO",
        .cancel = L"Cancelar",
    },
    // Portuguese
    {
        .thisPage = L"Esta página",
        .scanner = {L"Segurança do scanner", L"Quer usar seu scanner:"},
        .localFile = {L"Segurança de Arquivo", L"Deseja acessar seu arquivo local:"},
        .camera = {L"Segurança da Câmera", L"Quer usar sua câmera:"},
        .choices = {L"Permitir uma vez", L"Sempre permitir", L"Bloquear uma vez", L"Sempre Bloco"},
        .ok = L"Está bem",
        .cancel = L"Cancelar",
    },
    // German
    {
        .thisPage = L"Diese Seite",
        .scanner = {L"Scannersicherheit", L"Möchte Ihren Scanner verwenden:"},
        .localFile = {L"Dateisicherheit", L"Möchte auf Ihre lokale Datei zugreifen:"},
        .camera = {L"Kamerasicherheit", L"Will deine Kamera benutzen:"},
        .choices = {L"Einmal erlauben", L"Immer erlaubt", L"Block einmal", L"Immer blockieren"},
        .ok = L"OK",
        .cancel = L"Stornieren",
    },
    // Italian
    {
        .thisPage = L"Questa pagina",
        .scanner = {L"Security Scanner", L"Vuole utilizzare lo scanner:"},
        .localFile = {L"File Security", L"Vuole accedere al file locale:"},
        .camera = {L"Videocamera di sicurezza", L"Vuole utilizzare la fotocamera:"},
        .choices = {L"Consentire una volta", L"Consenti sempre", L"Block volta", L"Sempre Block"},
        .ok = L"OK",
        .cancel = L"Annulla",
    },
    // Russian
    {
        .thisPage = L"Эта страница",
        .scanner = {L"Безопасность Сканер", L"Хочет использовать сканер:"},
        .localFile = {L"File Security", L"Хочет получить доступ к локальному файлу:"},
        .camera = {L"Камеры безопасности", L"Хочет использовать камеру:"},
        .choices = {L"Разрешить однократно", L"Всегда позволяют", L"После того, как блок", L"Всегда блокировать"},
        .ok = L"OK",
        .cancel = L"Отменить",
    },
    // Chinese (simplified)
    {
        .thisPage = L"本页",
        .scanner = {L"扫描仪安全", L"想要使用您的扫描仪："},
        .localFile = {L"文件安全", L"要访问您的本地文件："},
        .camera = {L"相机安全", L"想要使用你的相机："},
        .choices = {L"允许一次", L"总是允许", L"阻止一次", L"始终阻止"},
        .ok = L"确定",
        .cancel = L"取消",
    },
};

}  // namespace

const SAuthorizationTexts& GetAuthorizationTexts(uint32_t language) {
    return kTexts[language < std::size(kTexts) ? language : 0];
}
