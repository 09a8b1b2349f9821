// Creating, listing and deleting folders by their UTF-8 paths. After a failure the thread's last error tells the cause.
//
// The deleting functions refuse an empty, malformed or root path, and never descend into a junction or other link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Creates every missing folder of the path. True when it names a folder afterwards.
bool CreateFolderPath(std::string_view folder);
// The same for what stands before the last separator. A bare name needs nothing.
bool CreateParentFolders(std::string_view path);
// Whether what stands before the last separator (all of a bare name) is a folder.
bool ParentFolderExists(std::string_view path);

struct SFolderEntry {
    std::string name;
    bool isFolder = false;
    bool isLink = false;  // a junction, symbolic link or mount point
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;  // as a FILETIME
};

// Without "." and "..", in the system's order. A folder that cannot be listed counts as empty.
std::vector<SFolderEntry> ListFolder(std::string_view folder);

enum class TreeRoot { Keep, Remove };
// Deletes read-only files too. What cannot be deleted is passed over, and makes the result false.
bool DeleteFolderTree(std::string_view folder, TreeRoot root = TreeRoot::Remove);
bool DeleteFileOrFolder(std::string_view path);

enum class SubFolders { Skip, Include };
// Deletes the files with the extension of a BMP, JPEG, TIFF, PNG or PDF. Folders stay.
void DeleteImageFilesInFolder(std::string_view folder, SubFolders subFolders);

struct SDiskSpace {
    int64_t freeToCaller;
    int64_t total;
};

std::optional<SDiskSpace> GetDiskFreeBytes(std::string_view folder);
// Whether more than `reserve` bytes would stay free after writing so many bytes there.
bool HasDiskSpaceFor(std::string_view folder, int64_t bytes, int64_t reserve);
