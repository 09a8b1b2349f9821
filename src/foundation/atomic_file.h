// Replacing a file so that, whatever fails and whenever the power goes, it holds either all of its old content or all
// of the new: the new content goes to a temporary file beside it, is flushed, and is renamed over it.
// The folder must exist, and a read-only file is not replaced.
#pragma once

#include <functional>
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
// when the process that changes it is killed: before anything is changed, the file's size goes to a temporary file
// beside it, and so does each range of the old content before it is overwritten. At its end without a Commit, or in
// RemoveTemporaryFilesOf after that process's death, the file is put back from there. Undo opens the file again for
// writing, so the one who changes it closes it first.
class FileUndoLog {
public:
    explicit FileUndoLog(std::string_view targetPath);
    FileUndoLog(const FileUndoLog&) = delete;
    FileUndoLog& operator=(const FileUndoLog&) = delete;
    ~FileUndoLog();

    // Before the first change.
    ErrorCode Begin(uint64_t originalSize);
    // Before the range at `offset` is overwritten; `original` is what it holds now.
    ErrorCode Keep(uint64_t offset, ByteView original);
    void Commit();

private:
    std::string m_targetPath;
    std::string m_logPath;
    UniqueHandle m_log;
    bool m_committed = false;
};

// A temporary file is named for the process that makes it, whether a PendingFile or a FileUndoLog here or in a module,
// so that what a process that was killed left behind can be found by its id. Such a process names each folder in which
// it makes them to whoever removes them, before the first one is made there: the watcher hears each folder once, on the
// thread that is about to write. Without a watcher, nobody is told.
void WatchTemporaryFolders(std::function<void(const std::string& folder)> watcher);
// Passes on a folder that a module named, which has its own watcher for the files that it makes.
void AnnounceTemporaryFolder(const std::string& folder);
// Removes them, and puts back the files that their undo logs name. Only once that process has ended: otherwise its id
// may name another, and it may still finish what it was writing.
void RemoveTemporaryFilesOf(uint32_t processId, std::string_view folder);
