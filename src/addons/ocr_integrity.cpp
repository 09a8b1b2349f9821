#include "addons/ocr_integrity.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "addons/orientation_predictor.h"
#include "foundation/base64.h"
#include "foundation/digest.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/environment.h"
#include "service/module_signer.h"
#include "service/pem.h"
#include "service/settings.h"

namespace {

std::string OpenSslErrorText() {
    char text[256];
    ::ERR_error_string_n(::ERR_get_error(), text, sizeof text);
    ::ERR_clear_error();
    return text;
}

bool FailToVerify(const std::string& diagnostic) {
    std::fprintf(stderr, "%s\n", diagnostic.c_str());
    return false;
}

bool VerifyManifestSignature(std::string_view data, std::string_view signatureBase64, const std::string& keyPath) {
    const std::optional<std::string> pem = ReadWholeFile(keyPath);
    if (!pem) return FailToVerify("BIO_new_mem_buf failed");
    const UniqueKey key = ReadPemPublicKey(*pem);
    if (!key) return FailToVerify("PEM_read_bio_PUBKEY failed: " + OpenSslErrorText());
    const UniqueResource<EVP_MD_CTX*, ::EVP_MD_CTX_free> context(::EVP_MD_CTX_new());
    if (!context) return FailToVerify("EVP_MD_CTX_new failed");
    if (::EVP_DigestVerifyInit(context.get(), nullptr, ::EVP_sha512(), nullptr, key.get()) != 1) {
        return FailToVerify("EVP_DigestVerifyInit failed: " + OpenSslErrorText());
    }
    if (::EVP_DigestVerifyUpdate(context.get(), data.data(), data.size()) != 1) {
        return FailToVerify("EVP_DigestVerifyUpdate failed: " + OpenSslErrorText());
    }

    const std::string signature = Base64DecodeToString(signatureBase64);
    const int result = ::EVP_DigestVerifyFinal(context.get(), AsBytes(signature).data(), signature.size());
    if (result == 1) return true;
    const std::string reason = OpenSslErrorText();
    if (result == 0) {
        LogDebug("Signature verification failed.");
    } else {
        LogDebug("EVP_DigestVerifyFinal error: %s.", reason.c_str());
    }
    return false;
}

bool HasDigest(std::string_view text, std::string_view expectedDigest) {
    const std::string digest = Sha512StringHex(text);
    if (digest.empty()) LogDebug("Compute json file hash failed!");
    return !digest.empty() && digest == expectedDigest;
}

void AddFiles(const Json::Value& files, OcrFileHashes& hashes) {
    for (const Json::Value& entry : files) {
        const std::string file = JsonText(entry, "file");
        const std::string hash = JsonText(entry, "hash");
        if (!file.empty() && !hash.empty()) hashes[file] = hash;
    }
}

// Deletes a module that the settings do not let us load.
bool CheckSigner(const std::string& path) {
    if (!IsOnlySignedModulesAllowed() || CheckModuleSigner(path)) return true;
    DeleteFileUtf8(path);
    LogDebug("Illegal OCR module, missing digital signatures");
    return false;
}

bool CheckListedFile(const std::string& folder, std::string name, const std::string& expectedHash) {
    std::ranges::replace(name, '/', '\\');
    const std::string path = folder + name;
    // What fails is deleted, so a name must never reach beyond the add-on.
    if (ContainsText(name, ":") || !IsInsideFolder(path, folder) || !ParentFolderExists(path)) return false;

    const std::string hash = Sha512FileHex(path);
    if (hash.empty()) LogDebug("Compute json file hash failed: %s", path.c_str());
    if (hash != expectedHash) {
        DeleteFileUtf8(path);
        return false;
    }
    const bool isPredictor = name.starts_with("predictor") && name.ends_with(".dll");
    return !isPredictor || CheckSigner(path);
}

}  // namespace

std::optional<OcrFileHashes> VerifyOcrModuleFiles(std::string_view expectedDigest) {
    const std::string text = ReadWholeFile(GetOcrManifestPath()).value_or("");
    if (text.empty()) {
        LogDebug("Read ocr verification json file failed!");
        return std::nullopt;
    }
    const std::vector<std::string> lines = SplitString(text, '\n');
    const bool genuine = lines.size() == 1
                             ? HasDigest(text, expectedDigest)
                             : VerifyManifestSignature(lines[0], lines[1], GetModuleFolder() + "public_key.pem");
    const std::optional<Json::Value> manifest = genuine ? ParseJsonString(lines[0]) : std::nullopt;
    if (!manifest) return std::nullopt;

    OcrFileHashes hashes;
    AddFiles(JsonList(*manifest, "dlls"), hashes);
    for (const Json::Value& engine : JsonList(*manifest, "engins")) {
        AddFiles(JsonList(engine, "modles"), hashes);
    }
    return hashes;
}

bool VerifyOcrModule() {
    const std::optional<OcrFileHashes> hashes = VerifyOcrModuleFiles();
    if (!hashes || hashes->empty()) {
        LogDebug("Failed to get the ocr file for verify!");
        return false;
    }
    const std::string folder = GetPredictorFolder();
    if (!IsExistingFolder(folder)) {
        LogDebug("Illegal OCR dll, missing files");
        return false;
    }
    if (!CheckSigner(folder + std::string(kPredictorModuleName))) return false;

    // No failure ends the walk: every bad file is to go in one pass.
    bool intact = true;
    for (const auto& [name, hash] : *hashes) {
        intact &= CheckListedFile(folder, name, hash);
    }
    return intact;
}

bool EnsureOcrModuleVerified() {
    static std::mutex mutex;
    static bool verified = false;

    const std::lock_guard lock(mutex);
    verified = verified || VerifyOcrModule();
    return verified;
}
