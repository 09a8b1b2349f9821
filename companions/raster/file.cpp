/*
 * Reads and writes files at 64-bit offsets through Win32 handles and turns failed calls into
 * WindowsError. Two kinds of change build on that: one fills a new file and moves it over the
 * path, the other appends to the existing file and holds back writes below its original size. The
 * caller writes through Store() and then calls Commit(). An extension depends on its order of
 * steps: log begun, new bytes appended and flushed, old bytes logged, then overwritten and
 * flushed, log committed.
 */
#include "raster/file.h"

#include "foundation/files.h"
#include "raster/barrier.h"

namespace {

constexpr uint64_t kMaxWholeFileSize = 1ull << 31;
constexpr size_t kMaxTransferSize = 16 << 20;
// An append overwrites a link or two of the chain of pages; a change of more of the old content is no append.
constexpr size_t kMaxOverwrittenBytes = 1 << 20;

void Check(bool succeeded, const char* failure) {
    if (succeeded) return;
    // Taken before anything else runs, since a later system call may replace it.
    const DWORD error = ::GetLastError();
    throw WindowsError(failure, error);
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// ReadFile counts in a DWORD, so ReadAt fills a larger buffer in pieces: 40 MiB takes calls of 16,
// 16 and 8 MiB.
DWORD TransferSize(size_t wanted) {
    return static_cast<DWORD>(std::min(wanted, kMaxTransferSize));
}

UniqueHandle Open(std::string_view path, ModuleFile::Access access) {
    if (access == ModuleFile::Access::CreateNew) {
        return CreateFileUtf8(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    }
    // Must precede the open: the handle below shares reading only, so while it is held nobody else
    // can open the file for writing.
    SettleUndoLogsOf(path);
    const DWORD rights = access == ModuleFile::Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return CreateFileUtf8(path, rights, FILE_SHARE_READ, OPEN_EXISTING);
}

}  // namespace

ModuleFile::ModuleFile(std::string_view path, Access access) : m_handle(Open(path, access)) {
    Check(static_cast<bool>(m_handle), "cannot open the file");
}

// The duplicate refers to the same open file object, so the file position is shared: a write or
// truncation here moves the caller's position too.
ModuleFile::ModuleFile(HANDLE opened) {
    HANDLE own = nullptr;
    if (opened && ::DuplicateHandle(::GetCurrentProcess(), opened, ::GetCurrentProcess(), &own, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS)) {
        m_handle.reset(own);
    } else if (!opened) {
        ::SetLastError(ERROR_INVALID_HANDLE);
    }
    // With a null argument no system call has failed, so an error code was set by hand for Check
    // to pick up.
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
        // A read that starts at or past the end fails with ERROR_HANDLE_EOF when an OVERLAPPED is
        // given. That is no failure here: the count stays 0 and the caller gets a short total.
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
    // SetEndOfFile cuts at the current file position, hence the seek before it.
    Check(SeekFile(m_handle.get(), size) && ::SetEndOfFile(m_handle.get()), "cannot truncate the file");
}

void ModuleFile::Flush() {
    Check(::FlushFileBuffers(m_handle.get()), "cannot write the file");
}

FileReplacement::FileReplacement(std::string_view path)
    : m_pending(path), m_file(m_pending.TemporaryPath(), ModuleFile::Access::CreateNew) {}

void FileReplacement::Commit() {
    // The file was opened without delete sharing, so it could not be renamed while this handle is
    // open. Store() is of no use afterwards.
    m_file.Close();
    Check(m_pending.Commit() == ErrorCode::Success, "cannot replace the file");
}

FileExtension::FileExtension(std::string_view path)
    : m_undo(path), m_file(path, ModuleFile::Access::Update), m_originalSize(m_file.Size()) {
    Check(m_undo.Begin(m_file.Handle()) == ErrorCode::Success, "cannot write the undo log");
}

size_t FileExtension::ReadAt(uint64_t offset, MutableByteView buffer) const {
    const size_t count = m_file.ReadAt(offset, buffer);
    // Lays the held-back writes over what the disk still has, in the order written, so that the
    // latest wins. A read of 50 bytes at 100 with 8 bytes held back for 120 copies them to
    // buffer[20].
    for (const Overwrite& overwrite : m_overwrites) {
        const uint64_t begin = std::max(offset, overwrite.offset);
        const uint64_t end = std::min(offset + count, overwrite.offset + overwrite.bytes.size());
        if (begin >= end) continue;
        std::copy_n(&overwrite.bytes[begin - overwrite.offset], end - begin, &buffer[begin - offset]);
    }
    return count;
}

void FileExtension::WriteAt(uint64_t offset, ByteView bytes) {
    if (offset < m_originalSize) {
        // Splits a write at the original size: with 1000 old bytes, 10 bytes at 996 become 4 held
        // back and 6 written at 1000 at once.
        const ByteView old =
            bytes.first(static_cast<size_t>(std::min<uint64_t>(bytes.size(), m_originalSize - offset)));
        // A running total: writing the same range twice counts twice.
        m_overwrittenBytes += old.size();
        if (m_overwrittenBytes > kMaxOverwrittenBytes) throw WindowsError("cannot write the file", ERROR_NOT_SUPPORTED);
        m_overwrites.push_back({offset, ByteVector(old.begin(), old.end())});
        offset += old.size();
        bytes = bytes.subspan(old.size());
    }
    if (bytes.empty()) return;
    m_file.WriteAt(offset, bytes);
    Check(m_undo.Restamp(m_file.Handle()) == ErrorCode::Success, "cannot write the file");
}

// The new content is on disk before anything links to it, and the old bytes are in the log before they are overwritten.
void FileExtension::Commit() {
    m_file.Flush();
    std::vector<ByteVector> originals;
    originals.reserve(m_overwrites.size());
    std::vector<FileUndoLog::KeptRange> kept;
    for (const Overwrite& overwrite : m_overwrites) {
        // Read from the file itself, as this class's own ReadAt would return the new bytes. No
        // held-back write has reached the disk yet, so even overlapping ranges get their old
        // content.
        ByteVector& original = originals.emplace_back(overwrite.bytes.size());
        m_file.ReadAt(overwrite.offset, original);
        kept.push_back({overwrite.offset, original, overwrite.bytes});
    }
    Check(m_undo.Keep(m_file.Handle(), kept) == ErrorCode::Success, "cannot write the undo log");
    for (const Overwrite& overwrite : m_overwrites) {
        m_file.WriteAt(overwrite.offset, overwrite.bytes);
        Check(m_undo.Restamp(m_file.Handle()) == ErrorCode::Success, "cannot write the file");
    }
    // The overwritten links must be on disk before the log that could restore the old ones is
    // given up.
    m_file.Flush();
    Check(m_undo.Commit(m_file.Handle()) == ErrorCode::Success, "cannot write the file");
}
