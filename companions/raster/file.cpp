#include "raster/file.h"

#include "foundation/files.h"
#include "raster/barrier.h"

namespace {

constexpr uint64_t kMaxWholeFileSize = 1ull << 31;
constexpr size_t kMaxTransferSize = 16 << 20;

void Check(bool succeeded, const char* failure) {
    if (succeeded) return;
    const DWORD error = ::GetLastError();
    throw WindowsError(failure, error);
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

DWORD TransferSize(size_t wanted) {
    return static_cast<DWORD>(std::min(wanted, kMaxTransferSize));
}

}  // namespace

ModuleFile::ModuleFile(std::string_view path, Access access)
    : m_handle(CreateFileUtf8(path, access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ, access == Access::CreateNew ? CREATE_NEW : OPEN_EXISTING)) {
    Check(static_cast<bool>(m_handle), "cannot open the file");
}

uint64_t ModuleFile::Size() const {
    const auto size = GetOpenFileSize(m_handle.get());
    Check(size.has_value(), "cannot tell the file's size");
    return *size;
}

size_t ModuleFile::ReadAt(uint64_t offset, MutableByteView buffer) const {
    size_t total = 0;
    while (total < buffer.size()) {
        OVERLAPPED position = At(offset + total);
        DWORD count = 0;
        const bool read =
            ::ReadFile(m_handle.get(), &buffer[total], TransferSize(buffer.size() - total), &count, &position);
        Check(read || ::GetLastError() == ERROR_HANDLE_EOF, "cannot read the file");
        if (count == 0) break;
        total += count;
    }
    return total;
}

void ModuleFile::WriteAt(uint64_t offset, ByteView bytes) {
    Check(SeekFile(m_handle.get(), offset) && WriteAll(m_handle.get(), bytes), "cannot write the file");
}

ByteVector ModuleFile::ReadAll() const {
    const uint64_t size = Size();
    if (size > kMaxWholeFileSize) throw WindowsError("the file is too large", ERROR_FILE_TOO_LARGE);
    ByteVector bytes(size);
    if (ReadAt(0, bytes) != size) throw WindowsError("the file has shrunk", ERROR_HANDLE_EOF);
    return bytes;
}

void ModuleFile::Truncate(uint64_t size) {
    Check(SeekFile(m_handle.get(), size) && ::SetEndOfFile(m_handle.get()), "cannot truncate the file");
}

void ModuleFile::Flush() {
    Check(::FlushFileBuffers(m_handle.get()), "cannot write the file");
}

FileReplacement::FileReplacement(std::string_view path)
    : m_pending(path), m_file(m_pending.TemporaryPath(), ModuleFile::Access::CreateNew) {}

void FileReplacement::Commit() {
    m_file.Close();
    Check(m_pending.Commit() == ErrorCode::Success, "cannot replace the file");
}

FileExtension::FileExtension(std::string_view path)
    : m_undo(path), m_file(path, ModuleFile::Access::Update), m_originalSize(m_file.Size()) {
    Check(m_undo.Begin(m_originalSize) == ErrorCode::Success, "cannot write the undo log");
}

void FileExtension::WriteAt(uint64_t offset, ByteView bytes) {
    if (offset < m_originalSize) {
        ByteVector original(static_cast<size_t>(std::min<uint64_t>(bytes.size(), m_originalSize - offset)));
        m_file.ReadAt(offset, original);
        Check(m_undo.Keep(offset, original) == ErrorCode::Success, "cannot write the undo log");
    }
    m_file.WriteAt(offset, bytes);
}

void FileExtension::Commit() {
    m_file.Flush();
    m_undo.Commit();
}
