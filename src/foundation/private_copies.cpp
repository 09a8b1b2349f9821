#include "foundation/private_copies.h"

#include <algorithm>
#include <cctype>
#include <ranges>

#include "foundation/atomic_file.h"
#include "foundation/folders.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
// Others may look into the folder, and not take it away while the copies are read from it.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr size_t kMaxExtensionLength = 15;

std::string TemporaryFolder() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
    return length == 0 || length > MAX_PATH ? std::string() : WStringToUtf8({path, length});
}

// An extension that a module could take for anything but a kind of file is dropped.
std::string_view ExtensionOf(std::string_view original) {
    const std::string_view extension = GetFileExtension(original);
    const bool plain = extension.size() > 1 && extension.size() <= kMaxExtensionLength &&
                       std::ranges::all_of(extension.substr(1), [](char c) { return std::isalnum(c & 0xFF) != 0; });
    return plain ? extension : std::string_view();
}

// How a path is written within a JSON string.
std::string InJson(const std::string& text) {
    const std::string quoted = SerializeJson(Json::Value(text));
    return quoted.size() < 2 ? quoted : quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::optional<PrivateCopies> PrivateCopies::Make() {
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return std::nullopt;
    const UniqueHandle parent = CreateFileUtf8(temporary, FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS);
    if (!parent) return std::nullopt;
    // Of this process's name for its temporaries, so that what a death left here is removed with the others.
    const std::string name = MakeTemporaryName(JoinPath(temporary, "copies"));
    UniqueHandle folder = OpenFolderInFolder(parent.get(), name, kFolderAccess, FolderOpening::MakeNew, kFolderSharing);
    if (!folder) return std::nullopt;
    std::string path = GetOpenFilePath(folder.get());
    return PrivateCopies(std::move(folder), path.empty() ? JoinPath(temporary, name) : std::move(path));
}

PrivateCopies::~PrivateCopies() {
    if (!m_folder) return;
    const LastErrorKeeper lastError;
    m_copies.clear();
    m_folder.reset();
    DeleteFolderTree(m_path);  // with whatever a module left there, and only what stands in it
}

bool PrivateCopies::Add(ByteView bytes, std::string_view original) {
    const std::string name = FormatString("%zu", m_copies.size() + 1) + std::string(ExtensionOf(original));
    Copy& copy = m_copies.emplace_back(JoinPath(m_path, name), std::string(original));
    if (const UniqueHandle written = CreateFileInFolder(m_folder.get(), name, GENERIC_WRITE);
        !written || !WriteAll(written.get(), bytes)) {
        return false;
    }
    // A module opens it for reading alone, and no writer may stand beside a reader that shares it only for reading:
    // held from here on as such a reader, and taken as the copy once it holds what was written.
    UniqueHandle held = OpenFileInFolder(m_folder.get(), name, GENERIC_READ, FILE_SHARE_READ);
    if (!held || !(copy.held = FileView::Of(std::move(held)))) return false;
    if (!std::ranges::equal(copy.held->bytes(), bytes)) {
        ::SetLastError(ERROR_FILE_INVALID);
        return false;
    }
    return true;
}

std::vector<std::string> PrivateCopies::Paths() const {
    std::vector<std::string> paths;
    for (const Copy& copy : m_copies) {
        paths.push_back(copy.path);
    }
    return paths;
}

std::string PrivateCopies::NamingOriginals(std::string text) const {
    // The later first: an earlier copy's path may begin a later one's ("1" and "10"), and never the other way.
    for (const Copy& copy : std::views::reverse(m_copies)) {
        ReplaceAll(text, InJson(copy.path), InJson(copy.original));
        ReplaceAll(text, copy.path, copy.original);
    }
    return text;
}
