#include "service/cache_ownership.h"

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"

namespace {

std::string LockPath(std::string_view folder) {
    return std::string(TrimTrailingSeparators(folder)) + ".lock";
}

bool IsHeld(const std::string& file) {
    return !OpenFileForReading(file) && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

UniqueHandle TakeCacheFolder(const std::string& folder) {
    if (!IsExistingFolder(folder)) return {};
    UniqueHandle held = CreateFileUtf8(LockPath(folder), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
    if (!held) {
        LogDebug("The cache folder %s is another's (%lu)", folder.c_str(), ::GetLastError());
        return held;
    }
    for (const SFolderEntry& entry : ListFolder(folder)) {
        const std::string path = JoinPath(folder, entry.name);
        // A running host's folder, or its lock.
        if (IsHeld(entry.isFolder ? LockPath(path) : path)) continue;
        LogDebug("Removing %s, which a host that ended left", path.c_str());
        DeleteFileOrFolder(path);
    }
    return held;
}
