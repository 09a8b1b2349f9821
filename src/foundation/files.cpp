#include "foundation/files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/folders.h"
#include "foundation/paths.h"

namespace {

constexpr size_t kMaxTransfer = 16 << 20;  // network file systems refuse very large reads and writes
// A 32-bit process has no block of 2 GiB, and asking for one would throw.
constexpr uint64_t kMaxWholeFileSize = std::min<uint64_t>(UINT32_MAX, PTRDIFF_MAX);

std::optional<DWORD> GetAttributes(std::string_view path) {
    const DWORD attributes = ::GetFileAttributesW(ToWidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes;
}

bool FailWith(DWORD error) {
    ::SetLastError(error);
    return false;
}

// Reads up to `maxBytes` from the start of an open file into the memory that `allocate(size)` gives.
bool ReadFromStart(HANDLE file, uint64_t maxBytes, const auto& allocate) {
    const auto fileSize = GetOpenFileSize(file);
    if (!fileSize) return false;

    const uint64_t size = std::min(*fileSize, maxBytes);
    if (size > kMaxWholeFileSize) return FailWith(ERROR_FILE_TOO_LARGE);
    const MutableByteView content = allocate(static_cast<size_t>(size));
    if (content.size() != size) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return ReadExactly(file, content);
}

bool ReadFromStart(std::string_view path, uint64_t maxBytes, const auto& allocate) {
    const UniqueHandle file = OpenFileForReading(path);
    return file && ReadFromStart(file.get(), maxBytes, allocate);
}

bool ReadIntoGlobal(auto&& source, GlobalBlock& content) {
    const auto allocate = [&](size_t size) {
        content = GlobalBlock::Allocate(size);
        return content.bytes();
    };
    return ReadFromStart(source, UINT64_MAX, allocate);
}

std::optional<std::string> ReadTextFromStart(std::string_view path, uint64_t maxBytes) {
    std::string content;
    const auto allocate = [&](size_t size) {
        content.resize(size);
        return AsMutableBytes(content);
    };
    if (!ReadFromStart(path, maxBytes, allocate)) return std::nullopt;
    return content;
}

// The few records and numbers of the native calls that open and rename relative to a folder, which the Win32 calls do
// not.
struct SUnicodeText {
    USHORT length;
    USHORT capacity;
    wchar_t* text;
};

struct SObjectAttributes {
    ULONG length;
    HANDLE root;
    SUnicodeText* name;
    ULONG attributes;
    void* securityDescriptor = nullptr;
    void* securityQuality = nullptr;
};

struct SIoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};

constexpr ULONG kCaseInsensitive = 0x40;   // OBJ_CASE_INSENSITIVE
constexpr ULONG kOpenExisting = 1;         // FILE_OPEN
constexpr ULONG kCreateNew = 2;            // FILE_CREATE
constexpr ULONG kOpenOrCreate = 3;         // FILE_OPEN_IF
constexpr ULONG kDirectoryFile = 0x01;     // FILE_DIRECTORY_FILE
constexpr ULONG kNonDirectoryFile = 0x40;  // FILE_NON_DIRECTORY_FILE
constexpr ULONG kSynchronousIo = 0x20;     // FILE_SYNCHRONOUS_IO_NONALERT
constexpr int kFileRenameInformation = 10;

// A name without a folder, which alone is looked up in the folder itself.
bool IsPlainName(std::wstring_view name) {
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring_view::npos && name != L"." && name != L"..";
}

DWORD NtStatusToError(LONG status) {
    using ConvertFunction = ULONG(WINAPI*)(LONG);
    static const auto convert =
        GetModuleEntry<ConvertFunction>(::GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError");
    return convert ? convert(status) : ERROR_GEN_FAILURE;
}

// The file or folder of that name in the folder that the handle has open, as NtCreateFile opens or makes it there.
UniqueHandle OpenInFolder(HANDLE folder, std::string_view name, DWORD access, DWORD share, ULONG disposition,
                          ULONG options) {
    using CreateFunction = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, SObjectAttributes*, SIoStatus*, LARGE_INTEGER*, ULONG,
                                         ULONG, ULONG, ULONG, void*, ULONG);
    static const auto create = GetModuleEntry<CreateFunction>(::GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
    std::wstring wide = ToWidePath(name);
    if (!create || !IsPlainName(wide)) {
        FailWith(ERROR_INVALID_NAME);
        return {};
    }
    SUnicodeText text{static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(wide.size() * sizeof(wchar_t)), wide.data()};
    SObjectAttributes attributes{
        .length = sizeof(SObjectAttributes), .root = folder, .name = &text, .attributes = kCaseInsensitive};
    SIoStatus status{};
    HANDLE file = nullptr;
    const LONG result = create(&file, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                               disposition, options | kSynchronousIo, nullptr, 0);
    if (result < 0) {
        FailWith(NtStatusToError(result));
        return {};
    }
    return UniqueHandle(file);
}

}  // namespace

UniqueHandle CreateFileUtf8(std::string_view path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                            SECURITY_ATTRIBUTES* security) {
    return UniqueHandle(::CreateFileW(ToWidePath(path).c_str(), access, share, security, disposition, flags, nullptr));
}

UniqueHandle OpenFileForReading(std::string_view path) {
    // Without FILE_SHARE_DELETE a file could not be opened while it is being renamed into place.
    return CreateFileUtf8(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
}

bool ReadExactly(HANDLE file, MutableByteView destination) {
    while (!destination.empty()) {
        const auto wanted = static_cast<DWORD>(std::min(destination.size(), kMaxTransfer));
        DWORD read = 0;
        if (!::ReadFile(file, destination.data(), wanted, &read, nullptr)) return false;
        if (read == 0) return FailWith(ERROR_HANDLE_EOF);
        destination = destination.subspan(read);
    }
    return true;
}

bool WriteAll(HANDLE file, ByteView bytes) {
    while (!bytes.empty()) {
        const auto offered = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), offered, &written, nullptr)) return false;
        if (written == 0) return FailWith(ERROR_WRITE_FAULT);
        bytes = bytes.subspan(written);
    }
    return true;
}

bool SeekFile(HANDLE file, uint64_t offset) {
    return ::SetFilePointerEx(file, {.QuadPart = static_cast<LONGLONG>(offset)}, nullptr, FILE_BEGIN);
}

std::optional<uint64_t> GetOpenFileSize(HANDLE file) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size)) return std::nullopt;
    return size.QuadPart;
}

bool IsExistingFile(std::string_view path) {
    return CheckPathType(path, PathType::File) == ErrorCode::Success;
}

bool IsExistingFolder(std::string_view path) {
    return CheckPathType(path, PathType::Folder) == ErrorCode::Success;
}

ErrorCode CheckPathType(std::string_view path, PathType expected) {
    const auto attributes = GetAttributes(path);
    if (!attributes) return expected == PathType::File ? ErrorCode::CannotFindFile : ErrorCode::CannotFindPath;
    const PathType actual = *attributes & FILE_ATTRIBUTE_DIRECTORY ? PathType::Folder : PathType::File;
    if (actual == expected) return ErrorCode::Success;
    return actual == PathType::Folder ? ErrorCode::FolderExists : ErrorCode::FileExists;
}

std::optional<uint64_t> GetFileSizeByPath(std::string_view path) {
    const UniqueHandle file = OpenFileForReading(path);
    return file ? GetOpenFileSize(file.get()) : std::nullopt;
}

bool IsFileWritable(std::string_view path) {
    if (CreateFileUtf8(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE)) return true;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const auto attributes = GetAttributes(path);
    if (!attributes) return false;
    return *attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY) ? FailWith(ERROR_ACCESS_DENIED) : true;
}

bool ClearReadOnlyAttribute(std::string_view path) {
    if (!(GetAttributes(path).value_or(0) & FILE_ATTRIBUTE_READONLY)) return true;
    return ::SetFileAttributesW(ToWidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

bool DeleteFileUtf8(std::string_view path) {
    return ClearReadOnlyAttribute(path) && ::DeleteFileW(ToWidePath(path).c_str());
}

bool DiscardFile(std::string_view path) {
    UniqueHandle file = OpenFileForReading(path);
    if (file) {
        uint8_t byte;
        DWORD read;
        ::ReadFile(file.get(), &byte, sizeof byte, &read, nullptr);  // or the handle would have no descriptor here
    }
    if (DeleteFileUtf8(path)) return true;
    file.reset();  // for a system that deletes no file that is open
    return DeleteFileUtf8(path);
}

GlobalBlock ReadFileToGlobal(std::string_view path) {
    GlobalBlock content;
    return ReadIntoGlobal(path, content) ? std::move(content) : GlobalBlock();
}

GlobalBlock ReadOpenFileToGlobal(HANDLE file) {
    GlobalBlock content;
    return SeekFile(file, 0) && ReadIntoGlobal(file, content) ? std::move(content) : GlobalBlock();
}

std::optional<FileView> FileView::Of(UniqueHandle file) {
    const auto size = GetOpenFileSize(file.get());
    if (!size) return std::nullopt;
    if (*size > kMaxWholeFileSize) {
        FailWith(ERROR_FILE_TOO_LARGE);
        return std::nullopt;
    }
    FileView view;
    view.m_file = std::move(file);
    if (*size == 0) return view;  // the system maps no empty file
    // Of the size that was read: a read-only section of a file that has shrunk since is refused, and so no byte of the
    // view lies past the file's end.
    view.m_section.reset(::CreateFileMappingW(view.m_file.get(), nullptr, PAGE_READONLY,
                                              static_cast<DWORD>(*size >> 32), static_cast<DWORD>(*size), nullptr));
    if (!view.m_section) return std::nullopt;
    view.m_view.reset(::MapViewOfFile(view.m_section.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view.m_view) return std::nullopt;
    view.m_size = static_cast<size_t>(*size);
    return view;
}

UniqueHandle CreateFileInFolder(HANDLE folder, std::string_view name, DWORD access) {
    return OpenInFolder(folder, name, access, 0, kCreateNew, kNonDirectoryFile);
}

UniqueHandle OpenFileInFolder(HANDLE folder, std::string_view name, DWORD access, DWORD share) {
    return OpenInFolder(folder, name, access, share, kOpenExisting, kNonDirectoryFile);
}

UniqueHandle OpenFolderInFolder(HANDLE folder, std::string_view name, DWORD access, FolderOpening opening,
                                DWORD share) {
    return OpenInFolder(folder, name, access, share, opening == FolderOpening::MakeNew ? kCreateNew : kOpenOrCreate,
                        kDirectoryFile);
}

bool RenameIntoFolder(HANDLE file, HANDLE folder, std::string_view name) {
    using SetFunction = LONG(WINAPI*)(HANDLE, SIoStatus*, void*, ULONG, int);
    static const auto set = GetModuleEntry<SetFunction>(::GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile");
    const std::wstring wide = ToWidePath(name);
    if (!set || !IsPlainName(wide)) return FailWith(ERROR_INVALID_NAME);
    // FILE_RENAME_INFORMATION, whose name runs on past the record, which is never shorter than its declared size.
    std::vector<uint8_t> record(
        std::max(sizeof(FILE_RENAME_INFO), offsetof(FILE_RENAME_INFO, FileName) + wide.size() * sizeof(wchar_t)));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, wide.data(), rename->FileNameLength);
    SIoStatus status{};
    const LONG result = set(file, &status, record.data(), static_cast<ULONG>(record.size()), kFileRenameInformation);
    return result >= 0 || FailWith(NtStatusToError(result));
}

bool DeleteOpenFile(HANDLE file) {
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
        // No attribute at all would change none.
        const DWORD others = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
        basic = {.FileAttributes = others == 0 ? FILE_ATTRIBUTE_NORMAL : others};
        if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};  // its one member is renamed by the macro of DeleteFile
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

GlobalBlock ReadFileInsideFolder(std::string_view path, std::string_view folder) {
    const UniqueHandle file = OpenFileForReading(path);
    if (!file || !IsInsideFolder(GetOpenFilePath(file.get()), folder)) return {};
    GlobalBlock content;
    return ReadIntoGlobal(file.get(), content) ? std::move(content) : GlobalBlock();
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
    return ReadTextFromStart(path, UINT64_MAX);
}

std::optional<std::string> ReadFileHead(std::string_view path, size_t maxBytes) {
    return ReadTextFromStart(path, maxBytes);
}

ErrorCode WriteBufferToFile(std::string_view path, ByteView bytes, uint64_t offset) {
    if (offset == 0 && !ClearReadOnlyAttribute(path)) return kFileStaysReadOnly;
    CreateParentFolders(path);  // when this fails, so does the next step, with the better error

    UniqueHandle file = CreateFileUtf8(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                       offset == 0 ? CREATE_ALWAYS : OPEN_EXISTING);
    if (!file || (offset != 0 && !SeekFile(file.get(), offset))) return LastSystemErrorCode();
    if (WriteAll(file.get(), bytes)) return ErrorCode::Success;

    const ErrorCode error = LastSystemErrorCode();
    const LastErrorKeeper lastError;
    file.reset();
    DeleteFileUtf8(path);
    return error;
}
