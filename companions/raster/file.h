// Files of the add-on modules, by UTF-8 path. Every failure throws WindowsError.
#pragma once

#include <string_view>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/handles.h"
#include "raster/byte_store.h"

class ModuleFile : public ByteStore {
public:
    enum class Access {
        Read,       // an existing file
        Update,     // an existing file, for reading and writing
        CreateNew,  // a file that does not exist yet, for reading and writing
    };

    // An existing file is first put back from what a change that died left of it (SettleUndoLogsOf).
    ModuleFile(std::string_view path, Access access);
    // A file that the caller opened, read through a handle of its own to the very same file.
    explicit ModuleFile(HANDLE opened);

    uint64_t Size() const override;
    size_t ReadAt(uint64_t offset, MutableByteView buffer) const override;
    void WriteAt(uint64_t offset, ByteView bytes) override;

    // Refuses a file of more than 2 GiB.
    ByteVector ReadAll() const;
    void Truncate(uint64_t size);
    void Flush();
    void Close() { m_handle.reset(); }
    HANDLE Handle() const { return m_handle.get(); }

private:
    UniqueHandle m_handle;
};

// A change to a file that is undone at destruction unless Commit has succeeded.
class FileChange {
public:
    virtual ~FileChange() = default;

    virtual ByteStore& Store() = 0;
    virtual void Commit() = 0;
};

// New content for a path, written beside it and renamed over it.
class FileReplacement : public FileChange {
public:
    explicit FileReplacement(std::string_view path);

    ByteStore& Store() override { return m_file; }
    void Commit() override;

private:
    PendingFile m_pending;
    ModuleFile m_file;
};

// Growing an existing file in place, so that the cost does not depend on its size. Its size goes to an undo log first,
// and the writes into its old content wait until Commit, when the new content is on disk: the file on disk is always
// whole, and the log puts it back as it was unless the change is committed, also when the process is killed.
class FileExtension : public FileChange, private ByteStore {
public:
    explicit FileExtension(std::string_view path);

    ByteStore& Store() override { return *this; }
    void Commit() override;

private:
    struct Overwrite {
        uint64_t offset;
        ByteVector bytes;
    };

    uint64_t Size() const override { return m_file.Size(); }
    size_t ReadAt(uint64_t offset, MutableByteView buffer) const override;
    void WriteAt(uint64_t offset, ByteView bytes) override;

    FileUndoLog m_undo;  // before the file, which is closed before the log puts it back
    ModuleFile m_file;
    uint64_t m_originalSize;
    std::vector<Overwrite> m_overwrites;  // of the old content, in the order written; reads see them
    size_t m_overwrittenBytes = 0;
};
