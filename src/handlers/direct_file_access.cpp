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

// Every type that Windows runs, interprets or installs when the file is opened, and the packages and libraries of
// other systems that a user may carry there.
constexpr std::string_view kProgramExtensions[] = {
    // programs, libraries and drivers
    ".exe", ".com", ".scr", ".pif", ".cpl", ".dll", ".ocx", ".sys", ".drv", ".efi",
    // installers and deployed applications
    ".msi", ".msp", ".mst", ".msix", ".msixbundle", ".appx", ".appxbundle", ".application", ".appref-ms", ".xbap",
    ".gadget", ".diagcab",
    // scripts and the hosts that interpret them
    ".bat", ".cmd", ".vb", ".vbs", ".vbe", ".js", ".jse", ".ws", ".wsf", ".wsc", ".wsh", ".sct", ".hta", ".ps1",
    ".ps1xml", ".ps2", ".ps2xml", ".psc1", ".psc2", ".psd1", ".psm1", ".pssc", ".cdxml", ".jar", ".mof",
    // consoles, shortcuts, settings and help that run what they name
    ".msc", ".lnk", ".url", ".website", ".scf", ".reg", ".inf", ".ins", ".isp", ".library-ms", ".searchconnector-ms",
    ".settingcontent-ms", ".chm", ".hlp", ".xll",
    // other systems' programs and packages
    ".app", ".dmg", ".rpm", ".pkg", ".deb", ".apk", ".aab", ".sh", ".so", ".dylib"};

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
