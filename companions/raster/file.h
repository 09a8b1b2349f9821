// Files of the add-on modules, by UTF-8 path. Every failure throws WindowsError.
#pragma once

#include <string>
#include <string_view>

#include "foundation/handles.h"
#include "raster/raster.h"

class ModuleFile {
public:
    enum class Access {
        Read,       // an existing file
        Update,     // an existing file, for reading and writing
        CreateNew,  // a file that does not exist yet, for reading and writing
    };

    ModuleFile(std::string_view path, Access access);

    uint64_t Size() const;
    // Reads less than `buffer` holds only at the end of the file.
    size_t ReadAt(uint64_t offset, MutableByteView buffer) const;
    // Refuses a file of more than 2 GiB.
    ByteVector ReadAll() const;
    void WriteAt(uint64_t offset, ByteView bytes);
    void Truncate(uint64_t size);
    void Close() { m_handle.reset(); }

private:
    UniqueHandle m_handle;
};

// New content for a path, written beside it. The path is untouched unless Commit succeeds.
class PendingFile {
public:
    explicit PendingFile(std::string path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    ModuleFile& File() { return m_file; }
    void Commit();

private:
    std::string m_path;
    std::string m_temporaryPath;
    ModuleFile m_file;
    bool m_committed = false;
};
