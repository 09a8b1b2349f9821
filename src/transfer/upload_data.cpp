#include "transfer/upload_data.h"

#include "foundation/files.h"

namespace UploadDownload::WinInet {

std::optional<CUploadData> CUploadData::AdoptTemporaryFile(const std::string& path) {
    UniqueHandle file = CreateFileUtf8(path, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING,
                                       FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) {
        const LastErrorKeeper whyNotOpened;
        DeleteFileUtf8(path);
        return std::nullopt;
    }
    const auto size = GetOpenFileSize(file.get());
    if (!size) return std::nullopt;
    return CUploadData(std::move(file), *size);
}

std::optional<ByteView> CUploadData::Read(uint64_t offset, MutableByteView buffer) const {
    if (!m_file) return m_bytes.bytes().subspan(offset, buffer.size());
    if (!SeekFile(m_file.get(), offset) || !ReadExactly(m_file.get(), buffer)) return std::nullopt;
    return buffer;
}

}  // namespace UploadDownload::WinInet
