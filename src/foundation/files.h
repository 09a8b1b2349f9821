// Reading and writing files by their UTF-8 paths. After a failure the thread's last error tells the cause
// (LastSystemErrorCode). A short read is a failure, and so is reading a whole file of 4 GiB or more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "foundation/handles.h"

UniqueHandle CreateFileUtf8(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                            DWORD flags = FILE_ATTRIBUTE_NORMAL, SECURITY_ATTRIBUTES* security = nullptr);
// An existing file, which others may read meanwhile.
UniqueHandle OpenFileForReading(std::string_view path);

// These work at the file's position, on a handle without FILE_FLAG_OVERLAPPED.
bool ReadExactly(HANDLE file, MutableByteView destination);
bool WriteAll(HANDLE file, ByteView bytes);
bool SeekFile(HANDLE file, uint64_t offset);
std::optional<uint64_t> GetOpenFileSize(HANDLE file);

bool IsExistingFile(std::string_view path);
bool IsExistingFolder(std::string_view path);

enum class PathType { File, Folder };
// Success, or CannotFindFile / CannotFindPath for a missing path, or FolderExists / FileExists for the other type.
ErrorCode CheckPathType(std::string_view path, PathType expected);

// Nothing for a file that cannot be opened for reading.
std::optional<uint64_t> GetFileSizeByPath(std::string_view path);
// Whether the file could be created or, when it exists, is not read-only. Leaves nothing behind.
bool IsFileWritable(std::string_view path);
// True also for a missing file.
bool ClearReadOnlyAttribute(std::string_view path);
// Deletes a file, even a read-only one.
bool DeleteFileUtf8(std::string_view path);
// Makes a new file of that name in the folder that the handle has open (with FILE_TRAVERSE), wherever a link on the
// folder's way now leads: the file lies in the very folder that was opened.
UniqueHandle CreateFileInFolder(HANDLE folder, std::string_view name, DWORD access);
// The existing file of that name in the folder that the handle has open, opened as CreateFileInFolder makes one; others
// may do what `share` lets them meanwhile, by default read and delete it. Under Wine a Unix symlink of that name opens
// as what it leads to.
UniqueHandle OpenFileInFolder(HANDLE folder, std::string_view name, DWORD access,
                              DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE);
// A folder of that name in the folder that the handle has open: the one there, or one made there when there is none;
// or always a new one, which fails where the name is taken. Others may do what `share` lets them meanwhile.
enum class FolderOpening { OpenOrMake, MakeNew };
UniqueHandle OpenFolderInFolder(HANDLE folder, std::string_view name, DWORD access, FolderOpening opening,
                                DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
// Renames the open file (opened with DELETE) to that name in the folder that the handle has open, replacing a file of
// that name. The thread's last error tells why it failed.
bool RenameIntoFolder(HANDLE file, HANDLE folder, std::string_view name);
// Deletes the file or empty folder that the handle has open, even a read-only one, once the handle is closed; the
// handle needs DELETE and the rights to read and write attributes.
bool DeleteOpenFile(HANDLE file);
// Deletes a file that may be large, so that the freeing of its blocks, tens of milliseconds for a few hundred
// megabytes, holds up no other thread. Under Wine the one server process unlinks files and answers no thread's call
// meanwhile, and unmapping a view holds the process's map of memory. A handle that has been read from keeps its own
// descriptor of the file in this process and closes it after the server's part: held across the unlinking, it leaves
// the freeing to that close, in this thread alone.
bool DiscardFile(std::string_view path);

// An empty file gives a true block of size 0.
GlobalBlock ReadFileToGlobal(std::string_view path);
std::optional<std::string> ReadWholeFile(std::string_view path);
// The whole of the file that the handle has open for reading, from its start.
GlobalBlock ReadOpenFileToGlobal(HANDLE file);
// The whole of a file in a folder that others may write: the file that is judged to lie inside the folder is the very
// one that is read, wherever the links on the way pointed when it was opened. Empty when it lies elsewhere.
GlobalBlock ReadFileInsideFolder(std::string_view path, std::string_view folder);
// The whole of the file that the handle has open for reading, mapped read-only, so that a module reads that very file,
// page by page as it reaches them, and never its name again. The view keeps the handle, and with it the sharing that
// it was opened with: one that lets no one write keeps the bytes as they are for as long as the view lives. An empty
// file has an empty view at an address that is not null. Nothing, with the system's reason as the thread's last
// error, for a file of 4 GiB or more or one that cannot be mapped.
class FileView {
public:
    static std::optional<FileView> Of(UniqueHandle file);

    ByteView bytes() const { return m_view ? ByteView(static_cast<const uint8_t*>(m_view.get()), m_size) : kEmpty; }
    // For a module that reads the file through a handle of its own to it.
    HANDLE file() const { return m_file.get(); }

private:
    static constexpr uint8_t kNothing = 0;
    static constexpr ByteView kEmpty{&kNothing, 0};

    FileView() = default;

    UniqueHandle m_file;
    UniqueHandle m_section;
    UniqueMappedView m_view;
    size_t m_size = 0;
};
// The first `maxBytes`, or the whole of a shorter file.
std::optional<std::string> ReadFileHead(std::string_view path, size_t maxBytes);

// What WriteBufferToFile gives for a file whose read-only attribute cannot be cleared (the C library's EINVAL).
inline constexpr ErrorCode kFileStaysReadOnly{22};

// Creates missing folders. At offset 0 the file is made anew, even when read-only; at any other it must exist.
// A failed write deletes the file: to keep the old content on failure, use ReplaceFileAtomically (atomic_file.h).
ErrorCode WriteBufferToFile(std::string_view path, ByteView bytes, uint64_t offset = 0);
