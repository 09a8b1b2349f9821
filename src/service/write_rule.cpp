#include "service/write_rule.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/win32.h"
#include "service/environment.h"

#include <shlobj.h>

namespace {

// Every type that Windows runs, interprets, installs or mounts when the file is opened, as its own lists of types
// too risky to open from mail and downloads name them, and the programs and packages of other systems that a user
// may carry there. Documents that carry macros are refused too, the older Office types among them: a file written
// here bears no mark of having come from a web page, so nothing holds their macros back. Lower case: names are
// compared in lower case.
constexpr std::string_view kProgramExtensions[] = {
    // programs, libraries and drivers
    ".exe", ".com", ".scr", ".pif", ".cpl", ".dll", ".ocx", ".sys", ".drv", ".efi",
    // installers, updates and deployed applications
    ".msi", ".msp", ".mst", ".msu", ".msix", ".msixbundle", ".appx", ".appxbundle", ".appinstaller", ".application",
    ".appref-ms", ".xbap", ".vsto", ".vsix", ".jnlp", ".gadget", ".diagcab", ".cab", ".printerexport", ".wsb",
    // scripts and the hosts that interpret them
    ".bat", ".cmd", ".vb", ".vbs", ".vbe", ".vbp", ".bas", ".js", ".jse", ".ws", ".wsf", ".wsc", ".wsh", ".sct", ".hta",
    ".htc", ".ps1", ".ps1xml", ".ps2", ".ps2xml", ".psc1", ".psc2", ".psd1", ".psdm1", ".psm1", ".pssc", ".cdxml",
    ".msh", ".msh1", ".msh2", ".mshxml", ".msh1xml", ".msh2xml", ".jar", ".mof", ".py", ".pyw", ".pyc", ".pyo", ".pyz",
    ".pyzw", ".pl", ".rb", ".rbw", ".asp", ".aspx", ".asx", ".shb", ".shs", ".xnk", ".prg", ".fxp", ".pcd", ".ops",
    ".osd", ".mcf", ".udl", ".webpnp", ".vsmacros", ".vsw", ".vss", ".vst",
    // consoles, shortcuts, settings, themes, certificates and help that run or install what they name
    ".msc", ".lnk", ".url", ".website", ".scf", ".reg", ".inf", ".ins", ".isp", ".library-ms", ".searchconnector-ms",
    ".settingcontent-ms", ".appcontent-ms", ".theme", ".themepack", ".deskthemepack", ".prf", ".plg", ".grp", ".cer",
    ".crt", ".der", ".chm", ".hlp", ".hpj", ".cnt", ".its", ".xll",
    // databases and documents that carry code
    ".ade", ".adp", ".mad", ".maf", ".mag", ".mam", ".maq", ".mar", ".mas", ".mat", ".mau", ".mav", ".maw", ".mda",
    ".mdb", ".mde", ".mdt", ".mdw", ".mdz", ".accde", ".accdr", ".docm", ".dotm", ".xlsm", ".xltm", ".xlsb", ".xlam",
    ".pptm", ".potm", ".ppsm", ".ppam", ".sldm", ".doc", ".dot", ".xls", ".xlt", ".xla", ".ppt", ".pot", ".pps", ".ppa",
    // disk images, which open as a drive whose files bear no mark of where they came from
    ".iso", ".img", ".vhd", ".vhdx",
    // other systems' programs, scripts and packages
    ".app", ".command", ".tool", ".workflow", ".action", ".scpt", ".applescript", ".kext", ".dmg", ".pkg", ".mpkg",
    ".desktop", ".run", ".appimage", ".snap", ".flatpak", ".flatpakref", ".rpm", ".deb", ".sh", ".bash", ".csh", ".ksh",
    ".zsh", ".so", ".dylib", ".elf", ".apk", ".aab", ".xapk", ".apks", ".ipa"};

std::array<std::string, 2> SystemFolders() {
    return {GetModuleFolder(), GetSpecialFolderPath(CSIDL_WINDOWS)};
}

// The folder itself too, and its streams: "C:\windows:x.bmp" is a stream of that folder, and
// "C:\windows::$INDEX_ALLOCATION\x" a file in it.
bool IsInFolder(const std::string& path, const std::string& folder) {
    return IsFolderOrInside(WithoutStreams(path), folder);
}

bool IsInSystemFolder(const std::string& path) {
    return std::ranges::any_of(SystemFolders(), [&](const std::string& folder) { return IsInFolder(path, folder); });
}

// A removed folder takes what it holds with it.
bool HoldsSystemFolder(const std::string& path) {
    const std::string host = WithoutStreams(path);
    return std::ranges::any_of(SystemFolders(),
                               [&](const std::string& folder) { return IsFolderOrInside(folder, host); });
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

ErrorCode CheckWritePath(const std::string& canonicalPath) {
    if (canonicalPath.empty()) return ErrorCode::CannotFindPath;
    if (IsInSystemFolder(canonicalPath)) return ErrorCode::SystemFolderForbidden;
    if (NamesProgram(canonicalPath)) return ErrorCode::FileTypeNotSupported;
    return ErrorCode::Success;
}

ErrorCode CheckReadPath(const std::string& canonicalPath) {
    if (canonicalPath.empty()) return ErrorCode::CannotFindFile;
    if (IsInFolder(canonicalPath, GetModuleFolder())) return ErrorCode::SystemFolderForbidden;
    return ErrorCode::Success;
}

ErrorCode CheckRemovePath(const std::string& canonicalPath) {
    if (canonicalPath.empty()) return ErrorCode::CannotFindPath;
    if (IsInSystemFolder(canonicalPath) || HoldsSystemFolder(canonicalPath)) return ErrorCode::SystemFolderForbidden;
    return ErrorCode::Success;
}
