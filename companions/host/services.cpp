#include "host/services.h"

#include "foundation/blowfish.h"
#include "foundation/files.h"
#include "foundation/string_utils.h"
#include "host/barcode_service.h"
#include "host/library.h"

namespace {

CHostServices* g_services = nullptr;

bool IsNamed(const char* text, std::string_view name) {
    return text && text == name;
}

}  // namespace

CHostServices::CHostServices(const Event& stopRequest) : m_stopRequest(stopRequest) {
    g_services = this;
}

CHostServices::~CHostServices() {
    // Their keys end here, so nobody could read them any more.
    for (const auto& [id, upload] : m_uploads) {
        DeleteFileUtf8(FixedText(upload.path));
    }
    g_services = nullptr;
}

int CHostServices::Fetch(const char*, const char*, const char* url, HostImageRecord* record, uint32_t* value) noexcept {
    record->data = nullptr;
    record->size = 0;
    if (!g_services->m_library->GetImage(url, *record, *value) || !record->data) return 0;
    *value = record->size;
    return 1;
}

int CHostServices::MapUpload(const char*, const char*, const char* route, const HostUploadRecord* record,
                             uint32_t recordSize) noexcept try {
    constexpr std::string_view kRoute = HOST_UPLOAD_MAP_ROUTE;
    if (recordSize != sizeof *record || !StartsWith(route, kRoute)) return 0;

    const std::lock_guard lock(g_services->m_mutex);
    g_services->m_uploads.insert_or_assign(route + kRoute.size(), *record);
    return 1;
} catch (const std::exception&) {
    return 0;
}

GlobalBlock CHostServices::TakeUpload(const std::string& id) {
    std::unique_lock lock(m_mutex);
    const auto entry = m_uploads.extract(id);
    lock.unlock();
    if (!entry) return {};

    const HostUploadRecord& upload = entry.mapped();
    GlobalBlock bytes = ReadFileToGlobal(FixedText(upload.path));
    DeleteFileUtf8(FixedText(upload.path));
    CBlowfish cipher;
    if (bytes.size() != CBlowfish::EncryptedSize(upload.size) || !cipher.Initialize(AsBytes(FixedText(upload.key)))) {
        return {};
    }
    cipher.Decrypt(bytes);
    bytes.Resize(upload.size);
    return bytes;
}

// This host has no unlock screen and no module that reads files, so it has no use for the other commands.
int CHostServices::CallModule(const char* alias, const char*, const char* command, const char*, uintptr_t) noexcept {
    if (alias || !IsNamed(command, "stopService")) return 0;
    g_services->m_stopRequest.Set();
    return 1;
}

int CHostServices::AskModule(const char* alias, const char*, const char* command, const char* argument,
                             uint32_t argumentLength, HostAnswerCallback callback, void* context) noexcept try {
    std::string answer;
    if (!alias && IsNamed(command, "getModuleInfo")) {
        answer = "[]";
    } else if (IsNamed(alias, "kaz") && IsNamed(command, "readBarcode") &&
               argumentLength == sizeof(HostModuleRequest)) {
        answer = AnswerBarcodeRequest(*reinterpret_cast<const HostModuleRequest*>(argument));
    } else {
        return 0;
    }
    callback(answer.data(), static_cast<uint32_t>(answer.size()), context);
    return 1;
} catch (const std::exception&) {
    return 0;
}
