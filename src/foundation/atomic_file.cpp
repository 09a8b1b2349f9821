#include "foundation/atomic_file.h"

#include <mutex>
#include <set>

#include "foundation/files.h"
#include "foundation/identifiers.h"
#include "foundation/immortal.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

constexpr std::string_view kTemporaryExtension = ".tmp";

std::string FolderOf(std::string_view path) {
    return std::string(path.substr(0, path.size() - GetFileName(path).size()));
}

std::string TemporaryPrefixOf(uint32_t processId) {
    return FormatString("~%lx-", static_cast<unsigned long>(processId));
}

// The process that removes the files may have another current folder.
std::string AbsoluteFolderOf(std::string_view path) {
    const std::string folder = FolderOf(path);
    if (IsAbsolutePath(folder)) return folder;
    std::string full = GetAbsolutePath(folder.empty() ? "." : folder);
    if (full.empty()) return folder;
    if (!full.ends_with('\\') && !full.ends_with('/')) full += '\\';
    return full;
}

class TemporaryFolders {
public:
    void Watch(std::function<void(const std::string& folder)> watcher) {
        const std::scoped_lock lock(m_lock);
        m_watcher = std::move(watcher);
        m_named.clear();
    }

    // Under the lock, so that no file is made in a folder before the watcher has heard of it.
    void Announce(const std::string& folder) {
        const std::scoped_lock lock(m_lock);
        if (m_watcher && m_named.insert(folder).second) m_watcher(folder);
    }

private:
    std::mutex m_lock;
    std::function<void(const std::string& folder)> m_watcher;
    std::set<std::string> m_named;
};

TemporaryFolders& GetTemporaryFolders() {
    static Immortal<TemporaryFolders> folders;
    return *folders;
}

// The one place that names a temporary file, and so the one that names its folder to the watcher. The name does not
// grow with the target's, which may already be as long as a name can be.
std::string MakeTemporaryPath(std::string_view targetPath) {
    GetTemporaryFolders().Announce(AbsoluteFolderOf(targetPath));
    return FolderOf(targetPath) + TemporaryPrefixOf(::GetCurrentProcessId()) + GenerateUid() +
           std::string(kTemporaryExtension);
}

bool FlushToDisk(std::string_view path) {
    const UniqueHandle file = CreateFileUtf8(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    return file && ::FlushFileBuffers(file.get());
}

}  // namespace

PendingFile::PendingFile(std::string_view targetPath)
    : m_targetPath(targetPath), m_temporaryPath(MakeTemporaryPath(targetPath)) {}

PendingFile::~PendingFile() {
    const LastErrorKeeper lastError;
    if (!m_committed) DeleteFileUtf8(m_temporaryPath);
}

ErrorCode PendingFile::Write(ByteView content, SECURITY_ATTRIBUTES* security) {
    const UniqueHandle file =
        CreateFileUtf8(m_temporaryPath, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, security);
    return file && WriteAll(file.get(), content) ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode PendingFile::Commit(IfExists ifExists) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (ifExists == IfExists::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    m_committed = FlushToDisk(m_temporaryPath) &&
                  ::MoveFileExW(ToWidePath(m_temporaryPath).c_str(), ToWidePath(m_targetPath).c_str(), flags);
    return m_committed ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode ReplaceFileAtomically(std::string_view path, ByteView content, SECURITY_ATTRIBUTES* security) {
    PendingFile file(path);
    const ErrorCode written = file.Write(content, security);
    return written == ErrorCode::Success ? file.Commit() : written;
}

void WatchTemporaryFolders(std::function<void(const std::string& folder)> watcher) {
    GetTemporaryFolders().Watch(std::move(watcher));
}

void AnnounceTemporaryFolder(const std::string& folder) {
    GetTemporaryFolders().Announce(folder);
}

// The pattern also matches short names, so each long one is checked again.
void RemoveTemporaryFilesOf(uint32_t processId, std::string_view folder) {
    const std::string prefix = TemporaryPrefixOf(processId);
    const std::wstring wideFolder = ToWidePath(folder);
    if (wideFolder.empty()) return;
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle search(::FindFirstFileW((wideFolder + Utf8ToWString(prefix) + L"*.tmp").c_str(), &entry));
    if (!search) return;
    do {
        const std::string name = WStringToUtf8(entry.cFileName);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!name.starts_with(prefix) || !EndsWith(name, kTemporaryExtension, Case::Insensitive)) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            ::SetFileAttributesW((wideFolder + entry.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        ::DeleteFileW((wideFolder + entry.cFileName).c_str());
    } while (::FindNextFileW(search.get(), &entry));
}
