#include "imagestore/page_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/files.h"
#include "foundation/log.h"

namespace {

struct RecordSizes {
    int32_t payload;
    int32_t blob;
};
static_assert(sizeof(RecordSizes) == 8);

constexpr size_t kMaxHeadSize = 8192;
constexpr size_t kRecordOverhead = sizeof(RecordSizes) + kAesGcmOverhead;

GlobalBlock Refused(const char* reason) {
    LogDebug("%s", reason);
    return {};
}

}  // namespace

GlobalBlock EncryptDocument(GlobalBlock payload, const PageKey& key) {
    const size_t size = payload.size();
    if (!payload || size > INT32_MAX) return {};
    const size_t headSize = std::min(size, kMaxHeadSize);
    const std::optional<std::string> blob = AesGcmEncrypt(payload.bytes().first(headSize), key.key);

    GlobalBlock record = std::move(payload);
    if (!blob || !record.Resize(size + kRecordOverhead)) return {};
    std::memmove(record.data() + headSize + kRecordOverhead, record.data() + headSize, size - headSize);
    const RecordSizes sizes{static_cast<int32_t>(size), static_cast<int32_t>(blob->size())};
    std::ranges::copy(BytesOf(sizes), record.data());
    std::ranges::copy(AsBytes(*blob), record.data() + sizeof sizes);

    const bool enciphered = AesXtsEncrypt(record, record, key.key, key.tweak);
    LogDebug("Encrypt size %zu return %s.", record.size(), enciphered ? "true" : "false");
    return enciphered ? std::move(record) : GlobalBlock();
}

GlobalBlock DecryptDocument(GlobalBlock file, const PageKey& key) {
    if (file.size() < kRecordOverhead || !AesXtsDecrypt(file, file, key.key, key.tweak)) {
        return Refused("Decrypt failed");
    }

    const RecordSizes sizes = ValueAt<RecordSizes>(file).value();
    LogDebug("Read:ori size %d, encrypted size %d", sizes.payload, sizes.blob);
    if (sizes.payload < 0 || sizes.blob < 0) return Refused("Read size invalid.");
    const size_t payloadSize = sizes.payload;
    const size_t blobSize = sizes.blob;
    const ByteView body = file.bytes().subspan(sizeof sizes);
    if (blobSize > body.size()) {
        LogDebug("Encrypted size overflow, plaintext size: %zu", file.size());
        return {};
    }

    const std::optional<std::string> head = AesGcmDecrypt(body.first(blobSize), key.key);
    if (!head) return Refused("Decrypt failed.");
    const ByteView rest = body.subspan(blobSize);
    if (payloadSize < head->size() || payloadSize - head->size() > rest.size()) return Refused("Read size invalid.");

    std::ranges::copy(AsBytes(*head), file.data());
    std::memmove(file.data() + head->size(), rest.data(), payloadSize - head->size());
    file.Resize(payloadSize);
    return file;
}

bool SaveDocumentFile(GlobalBlock payload, const std::string& path, const PageKey& key) {
    const GlobalBlock file = EncryptDocument(std::move(payload), key);
    return file && WriteBufferToFile(path, file) == ErrorCode::Success;
}

GlobalBlock LoadDocumentFile(const std::string& path, const PageKey& key) {
    GlobalBlock file = ReadFileToGlobal(path);
    if (file) return DecryptDocument(std::move(file), key);
    LogDebug("Load %s failed", path.c_str());
    return {};
}
