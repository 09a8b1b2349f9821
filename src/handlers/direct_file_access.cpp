#include "handlers/direct_file_access.h"

#include <algorithm>

#include "dispatch/twain_task.h"
#include "foundation/constants.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/win32.h"
#include "service/settings.h"

#include <shlobj.h>

namespace {

constexpr std::string_view kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd", ".msi", ".dll", ".app", ".dmg",
                                                   ".rpm", ".pkg", ".deb", ".apk", ".aab", ".sh",  ".so",  ".dylib"};

bool IsInSystemFolder(const std::string& path) {
    return IsInsideFolder(path, GetModuleFolder()) || IsInsideFolder(path, GetSpecialFolderPath(CSIDL_WINDOWS));
}

// The file system drops the dots and blanks that end a name.
bool HasProgramExtension(std::string_view name) {
    const std::string extension = ToLowerCopy(GetFileExtension(name.substr(0, name.find_last_not_of(". ") + 1)));
    return std::ranges::count(kProgramExtensions, extension) != 0;
}

// In "a.exe::$DATA" and "a.txt:b.exe", colons separate a file from its stream.
bool NamesProgram(const std::string& path) {
    return std::ranges::any_of(SplitString(GetFileName(path), ':'), HasProgramExtension);
}

}  // namespace

bool IsDirectFileAccessAllowed(const TwainTask& task) {
    return task.GetKind() == TaskKind::Page && IsAllowAccessLocalFileDirectly() && !GetConfigAllowOrigin().empty();
}

Answer RefuseDirectFileAccess() {
    return CreateFailure("", ErrorCode::MethodNotFound);
}

std::optional<Answer> CheckDownloadPath(const std::string& canonicalPath) {
    using namespace ErrorMessageConstants;
    if (canonicalPath.empty()) return CreateFailure(false, ErrorCode::CannotFindPath);
    if (IsInSystemFolder(canonicalPath)) {
        return CreateFailure(false, ErrorCode::SystemFolderForbidden, kSystemFolderForbidden);
    }
    if (NamesProgram(canonicalPath)) {
        return CreateFailure(false, ErrorCode::FileTypeNotSupported, kFileTypeNotSupported);
    }
    return std::nullopt;
}
