#include "foundation/paths.h"

#include <algorithm>

#include "foundation/handles.h"
#include "foundation/immortal.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/this_module.h"

#include <shlobj.h>

namespace {

constexpr char kSeparators[] = "\\/";
constexpr size_t kMaxLongPath = 32768;

// Runs a system function that fills a buffer with a path and gives its length, or at least the capacity when the buffer
// is too small.
std::wstring QueryPath(const auto& query) {
    for (const size_t capacity : {size_t{MAX_PATH}, kMaxLongPath}) {
        std::wstring path(capacity, L'\0');
        const DWORD length = query(path.data(), static_cast<DWORD>(capacity));
        if (length < capacity) return path.substr(0, length);
    }
    return {};
}

std::wstring WithoutDevicePrefix(const std::wstring& path) {
    constexpr std::wstring_view kNetworkPrefix = LR"(\\?\UNC\)";
    constexpr std::wstring_view kLocalPrefix = LR"(\\?\)";
    if (path.starts_with(kNetworkPrefix)) return LR"(\\)" + path.substr(kNetworkPrefix.size());
    return path.starts_with(kLocalPrefix) ? path.substr(kLocalPrefix.size()) : path;
}

std::wstring GetFullPath(std::string_view path) {
    const std::wstring wide = ToWidePath(path);
    return QueryPath([&](wchar_t* out, DWORD size) { return ::GetFullPathNameW(wide.c_str(), size, out, nullptr); });
}

std::wstring GetFinalPathOf(HANDLE file) {
    return WithoutDevicePrefix(QueryPath(
        [&](wchar_t* out, DWORD size) { return ::GetFinalPathNameByHandleW(file, out, size, FILE_NAME_NORMALIZED); }));
}

// Where an existing file or folder really is.
std::wstring GetFinalPath(const std::wstring& path) {
    const UniqueHandle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file ? GetFinalPathOf(file.get()) : std::wstring();
}

// A link to nowhere is not missing, nor is something that we may not look at.
bool IsMissing(const std::wstring& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
}

// "NUL", "C:\a\con.txt" or "\\.\C:": what the system makes of a device's name, which names no file. Under Wine
// NUL would have the final path of its host's own device file.
bool IsDevicePath(std::wstring_view full) {
    constexpr std::wstring_view kDevicePrefix = LR"(\\.\)";
    return full.starts_with(kDevicePrefix) && full.find_first_of(L"\\/", kDevicePrefix.size()) == full.npos;
}

// Without a separator at the end, even for a drive.
std::wstring Canonicalize(std::string_view path) {
    const std::wstring full = GetFullPath(path);
    if (IsDevicePath(full)) return {};
    std::wstring existing = full;
    while (!existing.empty() && IsMissing(existing)) {
        // The separator stays, because "C:" would be that drive's current folder.
        existing.resize(existing.size() < 2 ? 0 : existing.rfind(L'\\', existing.size() - 2) + 1);
    }
    std::wstring canonical = GetFinalPath(existing);
    if (canonical.empty()) return {};
    if (!canonical.ends_with(L'\\')) canonical += L'\\';
    canonical += full.substr(existing.size());
    if (canonical.ends_with(L'\\')) canonical.pop_back();
    return canonical;
}

enum class Self { Outside, Inside };

// Both canonical.
bool LiesBelow(const std::wstring& inner, const std::wstring& outer, Self self) {
    if (outer.empty() || inner.size() < outer.size()) return false;
    if (inner.size() == outer.size() ? self == Self::Outside : inner[outer.size()] != L'\\') return false;
    const int length = static_cast<int>(outer.size());
    return ::CompareStringOrdinal(inner.data(), length, outer.data(), length, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ToWidePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return {};
    return Utf8ToUtf16Strict(path).value_or(std::wstring());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty()) return path.append(name);
    if (!path.ends_with('\\') && !path.ends_with('/')) path += '\\';
    return path.append(name.substr(std::min(name.find_first_not_of(kSeparators), name.size())));
}

std::string_view GetParentFolder(std::string_view path) {
    const size_t separator = path.find_last_of(kSeparators);
    return path.substr(0, separator == std::string_view::npos ? 0 : separator);
}

std::string_view GetFileName(std::string_view path) {
    return path.substr(path.find_last_of(kSeparators) + 1);
}

std::string_view GetFileExtension(std::string_view path) {
    const std::string_view name = GetFileName(path);
    return name.substr(std::min(name.rfind('.'), name.size()));
}

std::string NumberedPartPath(std::string_view pattern, uint32_t number, std::string_view defaultExtension) {
    const std::string_view extension = GetFileExtension(pattern);
    const std::string_view stem = pattern.substr(0, pattern.size() - extension.size());
    return FormatString("%.*s_%u", static_cast<int>(stem.size()), stem.data(), number) +
           std::string(extension.empty() ? defaultExtension : extension);
}

SFolderAndName SplitFolderAndName(std::string_view path) {
    size_t separator = path.rfind('\\');
    if (separator == std::string_view::npos) separator = path.rfind('/');
    if (separator == std::string_view::npos) return {std::string(path), {}};
    return {std::string(path.substr(0, separator)), std::string(path.substr(separator + 1))};
}

bool IsPathFreeOfParentRefs(std::string_view path) {
    // A drive's colon ends a component too ("C:..\x"), and the system drops the blanks that end one.
    std::string components(path);
    std::ranges::replace_if(
        components, [](char c) { return c == '/' || c == ':'; }, '\\');
    return std::ranges::none_of(SplitString(components, '\\'),
                                [](const std::string& component) { return TrimTrailingChar(component, ' ') == ".."; });
}

bool IsAbsolutePath(std::string_view path) {
    const auto isSeparator = [](char c) { return std::string_view(kSeparators).find(c) != std::string_view::npos; };
    if (path.size() < 3) return false;
    if (IsAsciiLetter(path[0]) && path[1] == ':') return isSeparator(path[2]);
    return isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

std::string GetAbsolutePath(std::string_view path) {
    return WStringToUtf8(GetFullPath(path));
}

bool IsRootPath(std::string_view path) {
    if (TrimTrailingChar(path, ' ').ends_with(':')) return true;
    const std::string full = WStringToUtf8(WithoutDevicePrefix(GetFullPath(path)));
    const size_t rootSeparators = full.starts_with(R"(\\)") ? 3 : 0;  // those of \\server\share
    const auto separators = static_cast<size_t>(std::ranges::count(TrimTrailingChar(full, '\\'), '\\'));
    return !full.empty() && separators <= rootSeparators;
}

std::string GetOpenFilePath(void* file) {
    return WStringToUtf8(GetFinalPathOf(file));
}

std::string GetCanonicalPath(std::string_view path) {
    const std::string canonical = WStringToUtf8(Canonicalize(path));
    return canonical.ends_with(':') ? canonical + '\\' : canonical;
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
    return LiesBelow(Canonicalize(path), Canonicalize(folder), Self::Outside);
}

bool IsFolderOrInside(std::string_view path, std::string_view folder) {
    return LiesBelow(Canonicalize(path), Canonicalize(folder), Self::Inside);
}

std::string WithoutStreams(std::string_view path) {
    std::string components(path);
    std::ranges::replace(components, '/', '\\');
    std::string host;  // with a separator after each component, until the end
    for (const std::string& component : SplitString(components, '\\')) {
        const bool isDrive = component.size() == 2 && IsAsciiLetter(component[0]) && component[1] == ':';
        host += host.empty() && isDrive ? component : component.substr(0, component.find(':'));
        host += '\\';
    }
    if (!host.empty()) host.pop_back();
    return host;
}

std::string GetThisModulePath() {
    // Asked once: the long form takes a search of every folder on the way.
    static Immortal<std::string> modulePath([] {
        const std::wstring path =
            QueryPath([](wchar_t* out, DWORD size) { return ::GetModuleFileNameW(GetThisModule(), out, size); });
        const std::wstring longPath =
            QueryPath([&](wchar_t* out, DWORD size) { return ::GetLongPathNameW(path.c_str(), out, size); });
        return WStringToUtf8(longPath.empty() ? path : longPath);
    }());
    return *modulePath;
}

std::string GetThisModuleFolder() {
    const std::string folder(GetParentFolder(GetThisModulePath()));
    return folder.empty() ? folder : folder + '\\';
}

std::string GetSpecialFolderPath(int csidl) {
    wchar_t path[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return WStringToUtf8(path);
}

std::string GetAppDataFolder(AppData kind) {
    const std::string roaming = GetSpecialFolderPath(CSIDL_APPDATA);
    if (kind == AppData::Roaming) return roaming;
    const std::string folder(TrimTrailingSeparators(roaming));
    const auto tail = FindStringInText(folder, "\\AppData\\Roaming", Case::Insensitive);
    return tail ? folder.substr(0, *tail) + "\\AppData\\LocalLow" : folder;
}

std::string GetCompanyDataFolder() {
    const std::string localLow = GetAppDataFolder(AppData::LocalLow);
    return localLow.empty() ? localLow : localLow + "\\Halvorine\\";
}
