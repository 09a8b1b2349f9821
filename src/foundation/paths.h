// Paths as UTF-8 texts, with '\' or '/' as separator, and the folders that the library starts from.
// A returned view points into the argument. A folder that cannot be found is the empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The path for a wide system call. Empty, which every call refuses, when it is not strict UTF-8 or holds a NUL: such a
// path would name another file than the one that was checked.
std::wstring ToWidePath(std::string_view path);

// The two parts with one separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);
// What stands before the last separator; empty for a bare name.
std::string_view GetParentFolder(std::string_view path);
// What stands after the last separator; all of a bare name.
std::string_view GetFileName(std::string_view path);
// The file name from its last '.', which is included; empty when it has none.
std::string_view GetFileExtension(std::string_view path);

// The path of the numbered part of a file that is cut in parts: "a_2.tif" for "a.tif". A pattern without an extension
// takes the default one.
std::string NumberedPartPath(std::string_view pattern, uint32_t number, std::string_view defaultExtension);

struct SFolderAndName {
    std::string folder;
    std::string name;
};

// Cuts at the last '\', else at the last '/'. A path without either is all folder.
SFolderAndName SplitFolderAndName(std::string_view path);

// False when a component is "..".
bool IsPathFreeOfParentRefs(std::string_view path);

// Whether the path names one file whatever the process's current drive and folder: "C:\a" or "C:/a", a share
// "\\host\share\a" or a device path "\\?\C:\a". "a", "C:a" and "\a" depend on them.
bool IsAbsolutePath(std::string_view path);

// The path made absolute against the process's current drive and folder, as the system does it, without resolving
// links or short names; empty when that cannot be done.
std::string GetAbsolutePath(std::string_view path);

// Whether the path comes down to a drive or a network share itself.
bool IsRootPath(std::string_view path);

// The absolute path with ".", "..", short names and links resolved as far as it exists; empty when that cannot be done,
// as for a device ("NUL", "C:\a\con.txt").
std::string GetCanonicalPath(std::string_view path);
// Where the file or folder that the handle (a HANDLE) has open really is, in the same form; empty when the system
// cannot say.
std::string GetOpenFilePath(void* file);
// Whether `path`, which need not exist, lies below `folder` once both are canonical. A folder is not inside itself.
bool IsInsideFolder(std::string_view path, std::string_view folder);
// The same, but the folder itself counts too: what may not be written inside a folder may not replace it either.
bool IsFolderOrInside(std::string_view path, std::string_view folder);
// The path of the files and folders that the path's streams belong to, with '\' as separator: "C:\a:b\c::$DATA"
// becomes "C:\a\c". A folder's index stream ("C:\a::$INDEX_ALLOCATION") is the folder itself.
std::string WithoutStreams(std::string_view path);

// The file of this library, not of the process that loaded it.
std::string GetThisModulePath();
// Ends with '\'.
std::string GetThisModuleFolder();

std::string GetSpecialFolderPath(int csidl);

enum class AppData { Roaming, LocalLow };
std::string GetAppDataFolder(AppData kind);
// The maker's folder under LocalLow. Ends with '\'.
std::string GetCompanyDataFolder();
