// Replacing a file so that, whatever fails and whenever the power goes, it holds either all of its old content or all
// of the new: the new content goes to a temporary file beside it, is flushed, and is renamed over it.
// The folder must exist, and a read-only file is not replaced.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "foundation/error_code.h"
#include "foundation/handles.h"
#include "foundation/win32.h"

// For content that is written piece by piece, or by a module that wants a path. Create the file at TemporaryPath(),
// close it, then Commit. Without a successful Commit the temporary file is deleted and the target is untouched.
class PendingFile {
public:
    enum class IfExists { Replace, Fail };

    explicit PendingFile(std::string_view targetPath);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const std::string& TemporaryPath() const { return m_temporaryPath; }

    // Creates the temporary file with the whole content, and with the folder's access rights unless others are given.
    ErrorCode Write(ByteView content, SECURITY_ATTRIBUTES* security = nullptr);
    ErrorCode Commit(IfExists ifExists = IfExists::Replace);

private:
    std::string m_targetPath;
    std::string m_temporaryPath;
    bool m_committed = false;
};

ErrorCode ReplaceFileAtomically(std::string_view path, ByteView content, SECURITY_ATTRIBUTES* security = nullptr);

// Changing an existing file in place, so that the cost does not depend on its size, yet undone unless committed, also
// when the process that changes it dies or the power goes. Before anything is changed, a log beside the file notes
// which file it is (its volume and index), its size and its last-write time, and is flushed; while the change is made,
// the one who makes it puts that last-write time back after each write (Restamp), so that a file whose time differs
// has been changed by someone else since. The old bytes of the ranges that are to be overwritten go to the log, and are
// flushed, before the first of them is overwritten: hold those writes back until the new content is on disk. The log
// is held open, which keeps every other process from playing it back while its maker lives.
//
// Without a Commit the file is put back at destruction; after a death, by RemoveTemporaryFilesOf in a process of the
// file's user, or by SettleUndoLogsOf when the file is next opened. A log is played back only onto the very file that
// it names, opened at its name and not through a link, and only when that file is as the change left it: otherwise it
// is stale, and only deleted. A log that is
// damaged, or no log of ours, changes nothing. Playing back opens the file again, so the one who changes it closes it
// before destruction.
class FileUndoLog {
public:
    struct KeptRange {
        uint64_t offset;
        ByteView original;  // what the range holds before it is overwritten
        ByteView changed;   // what it is overwritten with, of the same size
    };

    explicit FileUndoLog(std::string_view targetPath);
    FileUndoLog(const FileUndoLog&) = delete;
    FileUndoLog& operator=(const FileUndoLog&) = delete;
    ~FileUndoLog();

    // Before the first change, with the file open for writing.
    ErrorCode Begin(HANDLE file);
    // After each write through `file`.
    ErrorCode Restamp(HANDLE file) const;
    // Once, before the first of these ranges of the old content is overwritten, and within the size that Begin saw;
    // the file has grown as far as the change grows it. A death at any write after this is put back, even one that
    // left the file's time moved.
    ErrorCode Keep(HANDLE file, std::span<const KeptRange> ranges);
    // Once the change is on disk: gives the file the time of the change, and deletes the log.
    ErrorCode Commit(HANDLE file);

private:
    std::string m_targetPath;
    std::string m_logPath;
    UniqueHandle m_log;
    uint64_t m_lastWriteTime = 0;
    std::string m_headerDigest;  // which the kept ranges' digest begins with, so that no other log's ranges pass
    bool m_committed = false;
};

// Plays back, or deletes when stale, the logs that dead processes left beside this file for it. Before the file is
// opened.
void SettleUndoLogsOf(std::string_view targetPath);

// A temporary file is named for the process that makes it, whether a PendingFile or a FileUndoLog here or in a module,
// so that what a process that was killed left behind can be found by its id. Such a process names each folder in which
// it makes them to whoever removes them, before the first one is made there: the watcher hears each folder once, on the
// thread that is about to write. Without a watcher, nobody is told.
void WatchTemporaryFolders(std::function<void(const std::string& folder)> watcher);
// Passes on a folder that a module named, which has its own watcher for the files that it makes.
void AnnounceTemporaryFolder(const std::string& folder);
// A new name of a temporary file, or of a folder for a module's temporary files, in the folder of the target, which is
// named to the watcher as for a PendingFile. Nothing is made.
std::string MakeTemporaryName(std::string_view targetPath);
// Removes them, and settles their undo logs; a folder of such a name goes with what it holds. Only once that process
// has ended, and in a process of the user whose files they are: the folder is the dead process's word. A file that
// another process holds open is left alone.
void RemoveTemporaryFilesOf(uint32_t processId, std::string_view folder);
