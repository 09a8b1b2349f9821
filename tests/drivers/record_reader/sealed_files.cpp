// Token files and document indexes. Both are AES-GCM(zstd(JSON)), and the cipher refuses all damage from outside; so
// each has a form for every layer, and the layers around the damaged one are put back.
#include <json/value.h>

#include <map>

#include "foundation/cipher.h"
#include "foundation/compression.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/json_members.h"
#include "imagestore/storage_manager.h"
#include "local_client.h"
#include "reader.h"
#include "service/access_token.h"
#include "service/environment.h"
#include "service/settings.h"
#include "service/token_policy_writer.h"
#include "service/token_store.h"
#include "support/test_dib.h"

namespace {

constexpr char kFrameForm = 'Z';
constexpr char kFileForm = 'F';

struct SealedFile {
    std::string path;
    CipherKey key{};

    // The JSON several times, for that is where damage gets furthest.
    std::vector<Record> Layers() const {
        const std::string file(AsText(ReadFileToGlobal(path)));
        const std::string frame = AesGcmDecrypt(AsBytes(file), key).value();
        std::vector<Record> layers(4, {kJsonForm, CZSTDWrapper::DecompressToString(AsBytes(frame))});
        layers.insert(layers.end(), {{kFrameForm, frame}, {kFileForm, file}});
        return layers;
    }

    void Replace(const Record& record) const {
        std::string bytes = record.bytes;
        if (record.form == kJsonForm) bytes = AsText(CZSTDWrapper::Compress(AsBytes(bytes), 1));
        if (record.form != kFileForm) bytes = AesGcmEncrypt(AsBytes(bytes), key).value_or("");
        WriteBufferToFile(path, AsBytes(bytes));
    }
};

class TokenReader : public RecordReader {
    std::vector<Record> MakeSamples() override {
        constexpr int32_t kLifeSeconds = 3600;
        SaveTokenPolicySetting(MakeTokenPolicySetting({.password = "secret"}));
        InitServiceEnvironmentIn(GetModuleFolder());

        const STokenClaims claims = CreateUserToken(CreateSysadminToken(kLifeSeconds, "secret"), m_request).claims;
        m_token = CreateAccessToken(claims);
        m_file = {GetTokenFilePath(claims.GetUid()), MakeCipherKey(GetSigningKey())};
        return m_file.Layers();
    }

    bool Read(const Record& record) override {
        m_file.Replace(record);
        const STokenClaims claims = ResolveAccessToken(m_token);
        if (!claims.ValidateBaseClaims() || claims.IsExpired()) return false;
        claims.CanListScanners();
        claims.ToString();
        DeleteTokenFile(CreateUserToken(claims, m_request).claims.GetUid());
        return !CreateAccessToken(claims).empty();
    }

    const Json::Value m_request = ParseJsonObject(
        R"({"username": "Ann", "userid": "ann", "role": "admin", "duration": 3600, "allowedIPDomains": ["localhost"],
            "scannerManagement": {"allowListScanners": true}})");
    std::string m_token;
    SealedFile m_file;
};

class IndexReader : public RecordReader {
    std::vector<Record> MakeSamples() override {
        LocalClient client;
        client.SetImageCacheFolder(GetCacheFolder());
        for (const int depth : {1, 8, 24}) {
            client.AddImage({MakeNoiseDib(21, 9, depth)});
        }
        m_document.uid = client.CreateLocalStorage(R"({"metadata": "{\"a\": 1}"})").value();
        Json::Value answer;
        client.SaveImagesToStorage(m_document, client.GetImageIdList(), {}, answer);

        const std::string folder = MakeStorageFolderPath(m_document.uid);
        for (const SFolderEntry& entry : ListFolder(folder)) {
            m_files[folder + entry.name] = ReadFileToGlobal(folder + entry.name);
        }
        m_index = {MakeStorageIndexPath(m_document.uid), MakeCipherKey(m_document.uid)};
        AesXtsEncrypt(m_index.key, m_index.key);
        return m_index.Layers();
    }

    bool Read(const Record& record) override {
        LocalStorageManager::Instance().ForgetAll();
        DeleteFolderTree(MakeStorageFolderPath(m_document.uid), TreeRoot::Keep);
        for (const auto& [path, content] : m_files) {
            WriteBufferToFile(path, content);
        }
        m_index.Replace(record);

        LocalClient client;
        client.SetImageCacheFolder(GetCacheFolder());
        Json::Value answer;
        if (!client.GetLocalStorageInfo(m_document, answer)) return false;
        client.LoadStoragePage(m_document, "1", false);
        client.ImportStorageDocuments(m_document, {.integrityCheckLevel = std::ssize(record.bytes) % 2 != 0}, answer);
        for (const int32_t number : client.GetImageIdList()) {
            client.GetImageSize(number, -1, -1);
            client.RotateLeft(number);
        }
        client.MoveStorageImages(m_document, 0, m_document, {.keys = {"2"}}, answer);
        client.SaveImagesToStorage(m_document, client.GetImageIdList(), {.replaceOrder = true}, answer);
        return true;
    }

    DocumentAccess m_document;
    std::map<std::string, GlobalBlock> m_files;
    SealedFile m_index;
};

}  // namespace

std::unique_ptr<RecordReader> MakeTokenReader() {
    return std::make_unique<TokenReader>();
}

std::unique_ptr<RecordReader> MakeIndexReader() {
    return std::make_unique<IndexReader>();
}
