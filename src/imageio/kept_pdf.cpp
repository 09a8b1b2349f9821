#include "imageio/kept_pdf.h"

#include <algorithm>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/digest.h"
#include "foundation/files.h"
#include "foundation/identifiers.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/environment.h"

namespace {

struct TempFileKey {
    CipherKey key;
    CipherTweak tweak;
};

TempFileKey DeriveTempFileKey(std::string_view path) {
    std::string name = ToLowerCopy(GetFileName(path));
    ReplaceAll(name, "-", "_#_");
    TempFileKey derived{MakeCipherKey(Base64EncodeString(Sha256Digest(name))), {}};
    std::copy_n(derived.key.begin(), derived.tweak.size(), derived.tweak.begin());
    return derived;
}

bool IsKeptCopy(std::string_view path) {
    return IsInsideFolder(path, GetPdfTempFolder());
}

}  // namespace

std::optional<std::string> SaveTempPdfFile(ByteView pdf) {
    const std::string name = NewUuidString();
    if (name.empty()) return std::nullopt;
    EnsurePdfTempFolder();
    std::string path = GetPdfTempFolder() + name;

    const auto [key, tweak] = DeriveTempFileKey(path);
    GlobalBlock ciphertext = GlobalBlock::Allocate(pdf.size());
    if (!ciphertext || !AesXtsEncrypt(pdf, ciphertext, key, tweak)) {
        LogDebug("Failed to encrypt pdf %s, %lu", path.c_str(), ::GetLastError());
        return std::nullopt;
    }
    if (const ErrorCode code = WriteBufferToFile(path, ciphertext); code != ErrorCode::Success) {
        LogDebug("Failed to save pdf to temp %s , %d, %lu", path.c_str(), ToInt(code), ::GetLastError());
        return std::nullopt;
    }
    return path;
}

GlobalBlock LoadTempPdfFile(const std::string& path) {
    // A worker named the file, in a folder that every worker writes.
    GlobalBlock pdf = ReadFileInsideFolder(path, GetPdfTempFolder());
    if (!pdf) {
        LogDebug("Failed to load temp pdf %s, %d, %lu", path.c_str(), ToInt(LastSystemErrorCode()), ::GetLastError());
        return {};
    }
    const auto [key, tweak] = DeriveTempFileKey(path);
    if (!AesXtsDecrypt(pdf, pdf, key, tweak)) {
        LogDebug("Failed to decrypt pdf %s, %lu", path.c_str(), ::GetLastError());
        return {};
    }
    return pdf;
}

std::string WithoutForeignSources(const std::string& loadSourceInfo) {
    auto documents = ParseJsonString(loadSourceInfo);
    if (!documents || !documents->isArray()) return {};
    for (Json::Value& document : *documents) {
        if (!document.isObject()) return {};
        if (!IsKeptCopy(JsonText(document, "source"))) document.removeMember("source");
    }
    return SerializeJson(*documents);
}
