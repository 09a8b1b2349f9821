// How the list turns a DIB into the bytes that rest on disk, and back.
#include <utility>

#include "foundation/compression.h"
#include "imagestore/image_list.h"
#include "imagestore/page_file.h"

namespace {

// Somebody is waiting for the memory: speed counts, not size.
constexpr int kCompressionLevel = 1;

}  // namespace

GlobalBlock CMultiImageTWAIN::CompressData(const GlobalBlock& dib) {
    GlobalBlock frame = CZSTDWrapper::Compress(dib, kCompressionLevel);
    if (!frame) SetErrorCode(CZSTDWrapper::kFailed);
    return frame;
}

GlobalBlock CMultiImageTWAIN::UncompressData(ByteView frame) {
    const std::optional<uint64_t> size = CZSTDWrapper::GetContentSize(frame);
    if (!size) {
        SetErrorCode(CZSTDWrapper::kNoContentSize);
        return {};
    }
    CollectMemoryIfNeeded(*size);
    GlobalBlock dib = CZSTDWrapper::Decompress(frame, *size);
    if (!dib) SetErrorCode(CZSTDWrapper::kFailed);
    return dib;
}

bool CMultiImageTWAIN::WriteCacheFile(const GlobalBlock& dib, const std::string& path, const PageKey& key) {
    return SaveDocumentFile(CompressData(dib), path, key);
}

GlobalBlock CMultiImageTWAIN::ReadCacheFile(const std::string& path, const PageKey& key) {
    const GlobalBlock frame = LoadDocumentFile(path, key);
    if (frame) return UncompressData(frame);
    SetErrorCode(ErrorCode::FileReadError);
    return {};
}
