// What an upload sends: a block, or a temporary file for what is too large for memory. It owns either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/global_block.h"
#include "foundation/handles.h"

namespace UploadDownload::WinInet {

class CUploadData {
public:
    explicit CUploadData(GlobalBlock bytes) : m_size(bytes.size()), m_bytes(std::move(bytes)) {}

    // The file is deleted with the object, and even when the process is killed. Nothing, with the thread's last error
    // set and the file deleted all the same, when it cannot be read.
    static std::optional<CUploadData> AdoptTemporaryFile(const std::string& path);

    uint64_t Size() const { return m_size; }

    // The `buffer.size()` bytes at the offset, read into the buffer unless they are in memory anyway. Nothing, with the
    // thread's last error set, when they cannot all be read.
    std::optional<ByteView> Read(uint64_t offset, MutableByteView buffer) const;

private:
    CUploadData(UniqueHandle file, uint64_t size) : m_size(size), m_file(std::move(file)) {}

    uint64_t m_size;
    GlobalBlock m_bytes;
    UniqueHandle m_file;
};

}  // namespace UploadDownload::WinInet
