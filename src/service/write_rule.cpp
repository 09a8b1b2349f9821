#include "service/write_rule.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/files.h"
#include "foundation/folders.h"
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

struct SFileIdentity {
    DWORD volume = 0;
    uint64_t index = 0;

    bool operator==(const SFileIdentity&) const = default;
};

struct SOpenedFile {
    SFileIdentity identity;
    DWORD names = 0;
    bool isFolder = false;
};

std::optional<SOpenedFile> DescribeOpenFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) return std::nullopt;
    return SOpenedFile{
        .identity = {information.dwVolumeSerialNumber,
                     static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow},
        .names = information.nNumberOfLinks,
        .isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
    };
}

// Every file of the folder and of the folders inside it that really lie there, each opened as itself. Only a file with
// more than one name asks, so the walk costs the usual file nothing.
bool FolderHoldsFile(const std::string& folder, const SFileIdentity& identity, const std::string& root) {
    for (const SFolderEntry& entry : ListFolder(folder)) {
        const std::string path = JoinPath(folder, entry.name);
        const UniqueHandle opened =
            CreateFileUtf8(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        const auto found = opened ? DescribeOpenFile(opened.get()) : std::nullopt;
        if (!found) continue;
        if (!found->isFolder && found->identity == identity) return true;
        if (found->isFolder && IsInsideFolder(GetOpenFilePath(opened.get()), root) &&
            FolderHoldsFile(path, identity, root)) {
            return true;
        }
    }
    return false;
}

// Wine finds a handle's path by resolving the name again just after the open, so a link swapped in between gives the
// path of another file than the one opened: the path holds only when it still leads to this very file. A final path
// has no link on its way, so the link at its end, where a removal opened one, is what is compared.
bool PathLeadsTo(const std::string& path, const SFileIdentity& identity) {
    const UniqueHandle again = CreateFileUtf8(
        path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION);
    const auto found = again ? DescribeOpenFile(again.get()) : std::nullopt;
    return found && found->identity == identity && StringEquals(GetOpenFilePath(again.get()), path, Case::Insensitive);
}

bool IsHomeFile(const SFileIdentity& identity) {
    const std::string home = GetModuleFolder();
    return !home.empty() && FolderHoldsFile(home, identity, home);
}

}  // namespace

ErrorCode CheckWritePath(const std::string& canonicalPath) {
    if (canonicalPath.empty()) return ErrorCode::CannotFindPath;
    if (IsInSystemFolder(canonicalPath)) return ErrorCode::SystemFolderForbidden;
    if (NamesProgram(canonicalPath)) return ErrorCode::FileTypeNotSupported;
    return ErrorCode::Success;
}

ErrorCode CheckFolderForWriting(const std::string& canonicalPath) {
    return IsInSystemFolder(canonicalPath) ? ErrorCode::SystemFolderForbidden : ErrorCode::Success;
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

ErrorCode CheckOpenedFile(HANDLE file, FileUse use) {
    const std::string path = GetOpenFilePath(file);
    const auto opened = DescribeOpenFile(file);
    if (path.empty() || !opened || !PathLeadsTo(path, opened->identity)) return ErrorCode::CannotFindFile;

    // A folder to be written into is judged by its place alone: the files made in it are judged by their names.
    const ErrorCode byPlace = use == FileUse::Read                        ? CheckReadPath(path)
                              : use == FileUse::Write && opened->isFolder ? CheckFolderForWriting(path)
                              : use == FileUse::Write                     ? CheckWritePath(path)
                                                                          : CheckRemovePath(path);
    if (byPlace != ErrorCode::Success) return byPlace;
    if (use != FileUse::Remove && !opened->isFolder && opened->names > 1 && IsHomeFile(opened->identity)) {
        return ErrorCode::SystemFolderForbidden;
    }
    return ErrorCode::Success;
}

SJudgedFile OpenJudgedFile(const std::string& path, FileUse use, DWORD access, DWORD flags) {
    // Others may add their own files to a folder that is opened to write in, as a removal lets them write.
    const bool othersWrite = use == FileUse::Remove || (flags & FILE_FLAG_BACKUP_SEMANTICS);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE | (othersWrite ? FILE_SHARE_WRITE : 0);
    // A pipe's server learns nothing of the opener's rights but who it is.
    SJudgedFile judged{.handle = CreateFileUtf8(path, access, share, OPEN_EXISTING,
                                                flags | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION)};
    if (!judged.handle) return judged;
    judged.refusal = CheckOpenedFile(judged.handle.get(), use);
    if (judged.refusal != ErrorCode::Success) judged.handle.reset();
    return judged;
}

ErrorCode CheckExistingFileAsOpened(const std::string& canonicalPath, FileUse use) {
    if (!IsExistingFile(canonicalPath)) return ErrorCode::Success;
    return OpenJudgedFile(canonicalPath, use, FILE_READ_ATTRIBUTES).refusal;
}
