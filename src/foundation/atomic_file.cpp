#include "foundation/atomic_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "foundation/digest.h"
#include "foundation/files.h"
#include "foundation/folders.h"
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

// An undo log: the magic, whose digit is its version; the header: the file's volume serial number, its file index, its
// size and its last-write time when the change began, the length of its name in the log's folder and the name, then
// the SHA-256 of all that. Later, once, the ranges to be overwritten: their count, each as its offset, its length, its
// old bytes and the new ones, then the file's size as the change has grown it, then the SHA-256 of the header's digest
// and all that. Numbers are little-endian. Ranges whose digest fails were cut short before any of them was overwritten.
// A log of the version before has no new bytes and no size.
constexpr std::string_view kUndoLogMagic = "~UNDO-3\n";
constexpr std::string_view kUndoLogMagicBefore = "~UNDO-2\n";

bool IsUndoLogMagic(std::string_view head) {
    return head == kUndoLogMagic || head == kUndoLogMagicBefore;
}
// Past this it is no log of ours: the kept ranges are a few links of a chain.
constexpr uint64_t kMaxUndoLogSize = 16 << 20;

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
    explicit LogReader(ByteView bytes) : m_all(bytes), m_rest(bytes) {}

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

    // What was taken since `mark`, a position that Position gave.
    ByteView TakenSince(size_t mark) const { return m_all.subspan(mark, Position() - mark); }
    size_t Position() const { return m_all.size() - m_rest.size(); }

private:
    ByteView m_all;
    ByteView m_rest;
};

// What shows that a file is the one that a log was made for, as the change left it.
struct FileStamp {
    uint32_t volume = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;
};

uint64_t TimeNumber(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(uint64_t number) {
    return {static_cast<DWORD>(number), static_cast<DWORD>(number >> 32)};
}

// Nothing for a folder or a link, which no log of ours was made for.
std::optional<FileStamp> StampOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) return std::nullopt;
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
    return FileStamp{.volume = information.dwVolumeSerialNumber,
                     .index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                     .size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                     .lastWriteTime = TimeNumber(information.ftLastWriteTime)};
}

bool IsSameFile(const FileStamp& a, const FileStamp& b) {
    return a.volume == b.volume && a.index == b.index;
}

bool SetLastWriteTime(HANDLE file, uint64_t time) {
    const FILETIME lastWrite = FileTimeOf(time);
    return ::SetFileTime(file, nullptr, nullptr, &lastWrite);
}

struct UndoLog {
    FileStamp before;
    std::string name;
    std::string headerDigest;
    std::vector<FileUndoLog::KeptRange> ranges;  // views into the log's bytes
    std::optional<uint64_t> grownSize;           // once the ranges are kept, in a log that has their new bytes
};

std::string DigestOf(std::string_view prefix, ByteView bytes) {
    return Sha256Digest(std::string(prefix).append(AsText(bytes)));
}

std::optional<UndoLog> ParseUndoLog(ByteView bytes) {
    LogReader reader(bytes);
    const auto magic = reader.Take(kUndoLogMagic.size());
    if (!magic || !IsUndoLogMagic(AsText(*magic))) return std::nullopt;
    const bool withChanges = AsText(*magic) == kUndoLogMagic;
    UndoLog log;
    const auto volume = reader.TakeNumber<uint32_t>();
    const auto index = reader.TakeNumber<uint64_t>();
    const auto size = reader.TakeNumber<uint64_t>();
    const auto lastWriteTime = reader.TakeNumber<uint64_t>();
    const auto nameLength = reader.TakeNumber<uint32_t>();
    const auto name = nameLength ? reader.Take(*nameLength) : std::nullopt;
    if (!volume || !index || !size || !lastWriteTime || !name) return std::nullopt;
    log.before = {*volume, *index, *size, *lastWriteTime};
    log.name = AsText(*name);
    log.headerDigest = DigestOf({}, reader.TakenSince(0));
    if (log.headerDigest.empty()) return std::nullopt;
    const auto headerDigest = reader.Take(log.headerDigest.size());
    if (!headerDigest || AsText(*headerDigest) != log.headerDigest) return std::nullopt;
    if (log.name.find_first_of("\\/:") != std::string::npos || log.name == "." || log.name == "..") return std::nullopt;

    const size_t rangesStart = reader.Position();
    const auto count = reader.TakeNumber<uint32_t>();
    std::vector<FileUndoLog::KeptRange> ranges;
    for (uint32_t kept = 0; count && kept < *count; ++kept) {
        const auto offset = reader.TakeNumber<uint64_t>();
        const auto length = reader.TakeNumber<uint32_t>();
        const auto original = offset && length ? reader.Take(*length) : std::nullopt;
        const auto changed = original && withChanges ? reader.Take(*length) : original;
        if (!changed) return log;
        ranges.push_back({*offset, *original, withChanges ? *changed : ByteView()});
    }
    const auto grownSize = withChanges ? reader.TakeNumber<uint64_t>() : std::nullopt;
    if (withChanges && !grownSize) return log;
    const std::string rangesDigest = DigestOf(log.headerDigest, reader.TakenSince(rangesStart));
    const auto digest = reader.Take(rangesDigest.size());
    if (!count || !digest || AsText(*digest) != rangesDigest) return log;
    // Only the old content was kept, and the file was never cut below its size.
    for (const auto& range : ranges) {
        if (range.offset > log.before.size || range.original.size() > log.before.size - range.offset) {
            return std::nullopt;
        }
    }
    log.ranges = std::move(ranges);
    log.grownSize = grownSize;
    return log;
}

// Nothing for a file that is no log of ours, of which only the head is read.
std::optional<std::vector<uint8_t>> ReadLog(HANDLE log) {
    const auto size = GetOpenFileSize(log);
    if (!size || *size < kUndoLogMagic.size() || *size > kMaxUndoLogSize || !SeekFile(log, 0)) return std::nullopt;
    std::vector<uint8_t> bytes(kUndoLogMagic.size());
    if (!ReadExactly(log, bytes) || !IsUndoLogMagic(AsText(bytes))) return std::nullopt;
    bytes.resize(static_cast<size_t>(*size));
    if (!ReadExactly(log, MutableByteView(bytes).subspan(kUndoLogMagic.size()))) return std::nullopt;
    return bytes;
}

enum class Playback {
    Done,   // the file is as it was before the change
    Stale,  // the log can never apply: its file is gone, is another, or was changed since
    Busy,   // the file is in use, or could not be written: the log is kept for a later try
};

// Whether the handle has the file of that name open, and not one that a link of that name leads to: under Wine a link
// of the host system opens as its target, with nothing in its attributes to show it, so the handle's own path tells.
bool IsOpenAtItsName(HANDLE file, std::string_view path) {
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle found(::FindFirstFileW(ToWidePath(path).c_str(), &entry));
    const std::string folder = GetCanonicalPath(AbsoluteFolderOf(path));
    if (!found || folder.empty()) return false;
    return StringEquals(GetOpenFilePath(file), JoinPath(folder, WStringToUtf8(entry.cFileName)), Case::Insensitive);
}

// Each byte of the range is the old one or the new one: a write that was under way when its maker died.
bool HoldsOldOrNew(HANDLE file, const FileUndoLog::KeptRange& range) {
    std::vector<uint8_t> now(range.original.size());
    if (!SeekFile(file, range.offset) || !ReadExactly(file, now)) return false;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != range.original[i] && now[i] != range.changed[i]) return false;
    }
    return true;
}

// Whether the file is as the change left it at whatever step its maker died. The maker puts the time back after each
// write, but Wine moves it at the write itself: a death between the two leaves another time. Then the file must be
// exactly what the change made, which only a log that has its kept ranges can tell; before that, the old content had
// not been written, and nobody can tell what grew the file.
bool IsAsTheChangeLeftIt(HANDLE file, const FileStamp& now, const UndoLog& log) {
    if (!IsSameFile(now, log.before) || now.size < log.before.size) return false;
    if (now.lastWriteTime == log.before.lastWriteTime) return true;
    return log.grownSize && now.size == *log.grownSize &&
           std::ranges::all_of(log.ranges, [&](const auto& range) { return HoldsOldOrNew(file, range); });
}

// Opens the file itself, not what a link at its path leads to, and keeps others out of it meanwhile.
Playback PlayBack(const UndoLog& log, std::string_view targetPath) {
    const UniqueHandle file =
        CreateFileUtf8(targetPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return ::GetLastError() == ERROR_SHARING_VIOLATION ? Playback::Busy : Playback::Stale;
    const auto now = StampOf(file.get());
    if (!now || !IsOpenAtItsName(file.get(), targetPath) || !IsAsTheChangeLeftIt(file.get(), *now, log)) {
        return Playback::Stale;
    }
    for (auto range = log.ranges.rbegin(); range != log.ranges.rend(); ++range) {
        if (!SeekFile(file.get(), range->offset) || !WriteAll(file.get(), range->original)) return Playback::Busy;
    }
    const bool putBack = SeekFile(file.get(), log.before.size) && ::SetEndOfFile(file.get()) &&
                         SetLastWriteTime(file.get(), log.before.lastWriteTime) && ::FlushFileBuffers(file.get());
    return putBack ? Playback::Done : Playback::Busy;
}

// A file that nobody else holds open, for reading and deleting; not what a link leads to.
UniqueHandle OpenLeftover(std::string_view path) {
    return CreateFileUtf8(path, GENERIC_READ | DELETE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

// Deletes the log unless it is to be tried again. Nothing when it is no undo log, or one for another file. A log that
// its maker did not finish stands for no change: its file is changed only once Begin has returned.
enum class Settling { Kept, Deleted, Unfinished, NotOurs };
Settling SettleLog(HANDLE log, const std::function<std::optional<std::string>(const UndoLog&)>& targetOf) {
    const auto bytes = ReadLog(log);
    if (!bytes) return Settling::NotOurs;
    const auto parsed = ParseUndoLog(*bytes);
    if (!parsed) return Settling::Unfinished;
    const std::optional<std::string> target = targetOf(*parsed);
    if (!target) return Settling::NotOurs;
    if (PlayBack(*parsed, *target) == Playback::Busy) return Settling::Kept;
    return DeleteOpenFile(log) ? Settling::Deleted : Settling::Kept;
}

// Without keeping anyone from renaming or deleting the file meanwhile, as a pending file is at its commit.
std::optional<std::string> ReadHead(std::string_view path) {
    const UniqueHandle file = CreateFileUtf8(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    std::string head(kUndoLogMagic.size(), '\0');
    DWORD count = 0;
    if (!file || !::ReadFile(file.get(), head.data(), static_cast<DWORD>(head.size()), &count, nullptr)) {
        return std::nullopt;
    }
    head.resize(count);
    return head;
}

// Whether the process that the name of a temporary file names has ended. An id that is in use again may name another.
bool IsLeftByAnEndedProcess(std::string_view name) {
    uint32_t processId = 0;
    const std::string_view id = name.substr(1, name.find('-') - 1);
    const auto parsed = std::from_chars(id.data(), id.data() + id.size(), processId, 16);
    if (!name.starts_with('~') || parsed.ec != std::errc() || parsed.ptr != id.data() + id.size()) return false;
    const UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix) && EndsWith(name, kTemporaryExtension, Case::Insensitive);
}

enum class Entries { Files, Folders };

// The pattern also matches short names, so each long one is checked again.
template <class Visit>
void ForEachTemporaryFile(std::string_view folder, std::string_view prefix, Visit visit,
                          Entries kind = Entries::Files) {
    const std::wstring wideFolder = ToWidePath(folder);
    if (wideFolder.empty() && !folder.empty()) return;
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle search(::FindFirstFileW((wideFolder + Utf8ToWString(prefix) + L"*.tmp").c_str(), &entry));
    if (!search) return;
    do {
        const std::string name = WStringToUtf8(entry.cFileName);
        const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (isFolder != (kind == Entries::Folders) || !IsTemporaryName(name, prefix)) continue;
        visit(std::string(folder) + name);
    } while (::FindNextFileW(search.get(), &entry));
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
    if (m_committed || !m_log) return;
    const LastErrorKeeper lastError;
    const auto itsTarget = [this](const UndoLog&) { return std::optional(m_targetPath); };
    // A log that Begin left unfinished stands for no change.
    const Settling settled = SettleLog(m_log.get(), itsTarget);
    if (settled == Settling::Unfinished || settled == Settling::NotOurs) DeleteOpenFile(m_log.get());
}

ErrorCode FileUndoLog::Begin(HANDLE file) {
    const auto before = StampOf(file);
    if (!before) return LastSystemErrorCode();
    m_log = CreateFileUtf8(m_logPath, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW);
    if (!m_log) return LastSystemErrorCode();
    m_lastWriteTime = before->lastWriteTime;
    const std::string_view name = GetFileName(m_targetPath);
    std::vector<uint8_t> header;
    Append(header, AsBytes(kUndoLogMagic));
    Append(header, before->volume);
    Append(header, before->index);
    Append(header, before->size);
    Append(header, before->lastWriteTime);
    Append(header, static_cast<uint32_t>(name.size()));
    Append(header, AsBytes(name));
    m_headerDigest = DigestOf({}, header);
    Append(header, AsBytes(m_headerDigest));
    const bool written = !m_headerDigest.empty() && WriteAll(m_log.get(), header) && ::FlushFileBuffers(m_log.get());
    return written ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode FileUndoLog::Restamp(HANDLE file) const {
    return SetLastWriteTime(file, m_lastWriteTime) ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode FileUndoLog::Keep(HANDLE file, std::span<const KeptRange> ranges) {
    const std::optional<uint64_t> grownSize = GetOpenFileSize(file);
    if (!grownSize) return LastSystemErrorCode();
    std::vector<uint8_t> record;
    Append(record, static_cast<uint32_t>(ranges.size()));
    for (const KeptRange& range : ranges) {
        if (range.changed.size() != range.original.size()) return ErrorCode::InvalidValue;
        Append(record, range.offset);
        Append(record, static_cast<uint32_t>(range.original.size()));
        Append(record, range.original);
        Append(record, range.changed);
    }
    Append(record, *grownSize);
    Append(record, AsBytes(DigestOf(m_headerDigest, record)));
    const bool kept = m_log && WriteAll(m_log.get(), record) && ::FlushFileBuffers(m_log.get());
    return kept ? ErrorCode::Success : LastSystemErrorCode();
}

ErrorCode FileUndoLog::Commit(HANDLE file) {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    if (!::SetFileTime(file, nullptr, nullptr, &now) || !m_log || !DeleteOpenFile(m_log.get())) {
        return LastSystemErrorCode();
    }
    m_log.reset();
    m_committed = true;
    return ErrorCode::Success;
}

void SettleUndoLogsOf(std::string_view targetPath) {
    std::optional<FileStamp> target;
    const auto ifItsOwn = [&](const UndoLog& log) -> std::optional<std::string> {
        if (!target) {
            const UniqueHandle file =
                CreateFileUtf8(targetPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
            target = file ? StampOf(file.get()) : std::nullopt;
            if (!target) target = FileStamp{};  // nothing is its own
        }
        if (target->index == 0 || !IsSameFile(*target, log.before)) return std::nullopt;
        return std::string(targetPath);
    };
    // A death before the log's header was written leaves it empty.
    ForEachTemporaryFile(FolderOf(targetPath), "~", [&](const std::string& path) {
        const std::optional<std::string> head = ReadHead(path);
        const bool isLog = head && IsUndoLogMagic(*head);
        if (!isLog && !(head && head->empty() && IsLeftByAnEndedProcess(GetFileName(path)))) return;
        const UniqueHandle leftover = OpenLeftover(path);
        if (leftover && (!isLog || SettleLog(leftover.get(), ifItsOwn) == Settling::Unfinished)) {
            DeleteOpenFile(leftover.get());
        }
    });
}

void WatchTemporaryFolders(std::function<void(const std::string& folder)> watcher) {
    GetTemporaryFolders().Watch(std::move(watcher));
}

void AnnounceTemporaryFolder(const std::string& folder) {
    GetTemporaryFolders().Announce(folder);
}

void RemoveTemporaryFilesOf(uint32_t processId, std::string_view folder) {
    const auto inItsFolder = [&](const UndoLog& log) { return std::optional(std::string(folder) + log.name); };
    ForEachTemporaryFile(folder, TemporaryPrefixOf(processId), [&](const std::string& path) {
        UniqueHandle leftover = OpenLeftover(path);
        if (!leftover) return;
        const Settling settled = SettleLog(leftover.get(), inItsFolder);
        if (settled == Settling::Kept || settled == Settling::Deleted) return;
        // A pending file's, which may be read-only. By its name, which deletes a link and not what it leads to.
        leftover.reset();
        DeleteFileUtf8(path);
    });
    // A module's own, with what it wrote there: each entry that stands in it, and not what a link among them leads to.
    ForEachTemporaryFile(
        folder, TemporaryPrefixOf(processId), [](const std::string& path) { DeleteFolderTree(path); },
        Entries::Folders);
}

std::string MakeTemporaryName(std::string_view targetPath) {
    return std::string(GetFileName(MakeTemporaryPath(targetPath)));
}
