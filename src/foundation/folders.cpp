#include "foundation/folders.h"

#include <algorithm>
#include <functional>

#include "foundation/files.h"
#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

constexpr std::string_view kImageExtensions[] = {".bmp",  ".dib", ".jpg",  ".jpe", ".jpeg",
                                                 ".jfif", ".tif", ".tiff", ".png", ".pdf"};

// The walks stay in UTF-16, because not every file name has a UTF-8 form.
using EntryVisitor = std::function<void(const std::wstring& path, const WIN32_FIND_DATAW& entry)>;

void ForEachEntry(std::wstring folder, const EntryVisitor& visit) {
    if (folder.empty()) return;
    if (!folder.ends_with(L'\\') && !folder.ends_with(L'/')) folder += L'\\';
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle search(::FindFirstFileW((folder + L'*').c_str(), &entry));
    if (!search) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") visit(folder + name, entry);
    } while (::FindNextFileW(search.get(), &entry));
}

bool IsRealFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool DeleteEntry(const std::wstring& path, DWORD attributes);

bool DeleteContent(const std::wstring& folder) {
    bool deleted = true;
    ForEachEntry(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
        deleted &= DeleteEntry(path, entry.dwFileAttributes);
    });
    return deleted;
}

bool SamePath(const std::wstring& one, const std::wstring& other) {
    return ::CompareStringOrdinal(one.data(), static_cast<int>(one.size()), other.data(),
                                  static_cast<int>(other.size()), TRUE) == CSTR_EQUAL;
}

// The entry itself, opened for its removal, only while it stands at its own path: under Wine a Unix symlink opens as
// what it leads to, which lies elsewhere and is no part of the tree, whatever was swapped in since the listing.
UniqueHandle OpenEntryToDelete(const std::wstring& path) {
    UniqueHandle entry(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (entry && !SamePath(ToWidePath(GetOpenFilePath(entry.get())), path)) {
        entry.reset();
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
    }
    return entry;
}

// Of a link, only the link goes; one that the system can only open as what it leads to stays.
// What a folder holds is judged entry by entry, so its content may go first: the listing opens the folder, which a
// handle with the right to delete it would keep from being shared.
bool DeleteEntry(const std::wstring& path, DWORD attributes) {
    if (IsRealFolder(attributes) && !DeleteContent(path)) return false;
    const UniqueHandle entry = OpenEntryToDelete(path);
    return entry && DeleteOpenFile(entry.get());
}

bool HasImageExtension(const wchar_t* name) {
    const std::string extension = ToLowerCopy(GetFileExtension(WStringToUtf8(name)));
    return std::ranges::find(kImageExtensions, extension) != std::end(kImageExtensions);
}

void DeleteImageFiles(const std::wstring& folder, SubFolders subFolders) {
    ForEachEntry(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (HasImageExtension(entry.cFileName)) DeleteEntry(path, entry.dwFileAttributes);
        } else if (subFolders == SubFolders::Include && IsRealFolder(entry.dwFileAttributes)) {
            DeleteImageFiles(path, subFolders);
        }
    });
}

struct DeletionTarget {
    std::wstring path;
    DWORD attributes;
};

// Nothing for a path that is missing, or that no deletion may start from.
std::optional<DeletionTarget> FindDeletionTarget(std::string_view path) {
    // With a separator at its end, the path of a link would stand for what the link points to.
    const std::string_view trimmed = path.substr(0, path.find_last_not_of("\\/ ") + 1);
    if (ToWidePath(trimmed).empty() || IsRootPath(path)) {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    const std::string named = GetAbsolutePath(trimmed);
    // In the form that the handles give, which each entry's is compared with. "C:" would be the drive's current folder.
    const std::string parent = GetCanonicalPath(std::string(GetParentFolder(named)) + '\\');
    const std::wstring wide = parent.empty() ? std::wstring() : ToWidePath(JoinPath(parent, GetFileName(named)));
    if (wide.empty() || IsRootPath(path)) {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return DeletionTarget{wide, attributes};
}

bool CreateFolder(std::string_view folder) {
    if (::CreateDirectoryW(ToWidePath(folder).c_str(), nullptr)) return true;
    const LastErrorKeeper lastError;
    return IsExistingFolder(folder);
}

}  // namespace

bool CreateFolderPath(std::string_view folder) {
    if (CreateFolder(folder)) return true;
    // The length limit bounds the recursion; the system would refuse such a path anyway.
    if (::GetLastError() != ERROR_PATH_NOT_FOUND || ToWidePath(folder).size() > MAX_PATH) return false;
    const std::string_view parent = GetParentFolder(folder);
    return !parent.empty() && CreateFolderPath(parent) && CreateFolder(folder);
}

bool CreateParentFolders(std::string_view path) {
    const std::string_view parent = GetParentFolder(path);
    return parent.empty() || CreateFolderPath(parent);
}

bool ParentFolderExists(std::string_view path) {
    const std::string_view name = GetFileName(path);
    return IsExistingFolder(name == path ? path : path.substr(0, path.size() - name.size()));
}

std::vector<SFolderEntry> ListFolder(std::string_view folder) {
    const auto combine = [](uint64_t high, uint64_t low) { return high << 32 | low; };
    std::vector<SFolderEntry> entries;
    ForEachEntry(ToWidePath(folder), [&](const std::wstring&, const WIN32_FIND_DATAW& entry) {
        std::string name = WStringToUtf8(entry.cFileName);
        if (ToWidePath(name) != entry.cFileName) return;  // a name that was cut would stand for another entry
        entries.push_back({
            .name = std::move(name),
            .isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
            .isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
            .size = combine(entry.nFileSizeHigh, entry.nFileSizeLow),
            .lastWriteTime = combine(entry.ftLastWriteTime.dwHighDateTime, entry.ftLastWriteTime.dwLowDateTime),
        });
    });
    return entries;
}

bool DeleteFolderTree(std::string_view folder, TreeRoot root) {
    const auto target = FindDeletionTarget(folder);
    if (!target) return root == TreeRoot::Keep && ::GetLastError() == ERROR_FILE_NOT_FOUND;  // nothing to empty
    if (root == TreeRoot::Keep && IsRealFolder(target->attributes)) return DeleteContent(target->path);
    if (root == TreeRoot::Remove && (target->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return DeleteEntry(target->path, target->attributes);
    }
    ::SetLastError(ERROR_DIRECTORY);
    return false;
}

bool DeleteFileOrFolder(std::string_view path) {
    const auto target = FindDeletionTarget(path);
    return target && DeleteEntry(target->path, target->attributes);
}

void DeleteImageFilesInFolder(std::string_view folder, SubFolders subFolders) {
    const auto target = FindDeletionTarget(folder);
    if (target && IsRealFolder(target->attributes)) DeleteImageFiles(target->path, subFolders);
}

std::optional<SDiskSpace> GetDiskFreeBytes(std::string_view folder) {
    ULARGE_INTEGER freeToCaller;
    ULARGE_INTEGER total;
    if (!::GetDiskFreeSpaceExW(ToWidePath(folder).c_str(), &freeToCaller, &total, nullptr)) return std::nullopt;
    const auto clamp = [](ULARGE_INTEGER bytes) {
        return static_cast<int64_t>(std::min<uint64_t>(bytes.QuadPart, INT64_MAX));
    };
    return SDiskSpace{clamp(freeToCaller), clamp(total)};
}

bool HasDiskSpaceFor(std::string_view folder, int64_t bytes, int64_t reserve) {
    const auto space = GetDiskFreeBytes(folder);
    return space && space->freeToCaller - reserve > bytes;
}
