#include "foundation/atomic_file.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "foundation/files.h"
#include "foundation/global_block.h"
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

// An undo log: the magic, the file's size before the change and its name in the log's folder, then each range that was
// overwritten as its offset, its length and its old bytes, all little-endian. A range that was cut short by a death was
// not yet overwritten.
constexpr std::string_view kUndoLogMagic = "~UNDO-1\n";

template <class Number>
void Append(std::vector<uint8_t>& bytes, Number number) {
    const size_t end = bytes.size();
    bytes.resize(end + sizeof number);
    std::memcpy(bytes.data() + end, &number, sizeof number);
}

void Append(std::vector<uint8_t>& bytes, ByteView more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

class LogReader {
public:
    explicit LogReader(ByteView bytes) : m_rest(bytes) {}

    std::optional<ByteView> Take(size_t size) {
        if (m_rest.size() < size) return std::nullopt;
        const ByteView taken = m_rest.first(size);
        m_rest = m_rest.subspan(size);
        return taken;
    }

    template <class Number>
    std::optional<Number> TakeNumber() {
        const auto bytes = Take(sizeof(Number));
        if (!bytes) return std::nullopt;
        Number number;
        std::memcpy(&number, bytes->data(), sizeof number);
        return number;
    }

private:
    ByteView m_rest;
};

struct KeptRange {
    uint64_t offset;
    ByteView original;
};

// Puts back the file that the log at `logPath` names in its own folder. Nothing for a file that is no undo log, or one
// that a death cut short before the change began.
void UndoFromLog(const std::string& logPath) {
    if (ReadFileHead(logPath, kUndoLogMagic.size()) != kUndoLogMagic) return;  // a copy's may be large
    const GlobalBlock log = ReadFileToGlobal(logPath);
    if (!log) return;
    LogReader reader(log.bytes());
    if (!reader.Take(kUndoLogMagic.size())) return;
    const auto size = reader.TakeNumber<uint64_t>();
    const auto nameLength = reader.TakeNumber<uint32_t>();
    const auto name = nameLength ? reader.Take(*nameLength) : std::nullopt;
    if (!size || !name || AsText(*name).find_first_of("\\/") != std::string_view::npos) return;

    std::vector<KeptRange> ranges;
    while (const auto offset = reader.TakeNumber<uint64_t>()) {
        const auto length = reader.TakeNumber<uint32_t>();
        const auto original = length ? reader.Take(*length) : std::nullopt;
        if (!original) break;
        ranges.push_back({*offset, *original});
    }
    const UniqueHandle file =
        CreateFileUtf8(FolderOf(logPath) + std::string(AsText(*name)), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        if (!SeekFile(file.get(), range->offset) || !WriteAll(file.get(), range->original)) return;
    }
    if (SeekFile(file.get(), *size)) ::SetEndOfFile(file.get());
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

FileUndoLog::FileUndoLog(std::string_view targetPath)
    : m_targetPath(targetPath), m_logPath(MakeTemporaryPath(targetPath)) {}

FileUndoLog::~FileUndoLog() {
    if (m_committed) return;
    const LastErrorKeeper lastError;
    m_log.reset();
    UndoFromLog(m_logPath);
    DeleteFileUtf8(m_logPath);
}

ErrorCode FileUndoLog::Begin(uint64_t originalSize) {
    m_log = CreateFileUtf8(m_logPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (!m_log) return LastSystemErrorCode();
    const std::string_view name = GetFileName(m_targetPath);
    std::vector<uint8_t> header;
    Append(header, AsBytes(kUndoLogMagic));
    Append(header, originalSize);
    Append(header, static_cast<uint32_t>(name.size()));
    Append(header, AsBytes(name));
    return WriteAll(m_log.get(), header) ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode FileUndoLog::Keep(uint64_t offset, ByteView original) {
    std::vector<uint8_t> record;
    Append(record, offset);
    Append(record, static_cast<uint32_t>(original.size()));
    Append(record, original);
    return m_log && WriteAll(m_log.get(), record) ? ErrorCode::Success : LastSystemErrorCode();
}

void FileUndoLog::Commit() {
    m_log.reset();
    DeleteFileUtf8(m_logPath);
    m_committed = true;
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
        UndoFromLog(WStringToUtf8(wideFolder + entry.cFileName));
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            ::SetFileAttributesW((wideFolder + entry.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        ::DeleteFileW((wideFolder + entry.cFileName).c_str());
    } while (::FindNextFileW(search.get(), &entry));
}
