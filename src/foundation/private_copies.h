// Copies of files for a module that opens files only by their names, where the bytes that it may read are those of
// files that were already opened and judged. Each copy lies in a folder made for one PrivateCopies alone in this
// process's temporary folder, under a new name that is this process's (MakeTemporaryName), so that what a process that
// was killed left there goes with it. While the object lives no one may write, rename or delete a copy or the folder,
// and anyone may read them; its destructor removes them, also after a failure half-way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/files.h"
#include "foundation/handles.h"

class PrivateCopies {
public:
    // Nothing, with the system's reason as the thread's last error, when the folder cannot be made.
    static std::optional<PrivateCopies> Make();

    PrivateCopies(PrivateCopies&&) = default;
    PrivateCopies& operator=(PrivateCopies&&) = delete;
    ~PrivateCopies();

    // A new copy of `bytes`, which stand for the file `original`: the copy keeps its extension, by which a module may
    // judge the kind. False, with the system's reason as the thread's last error, when it cannot be made.
    bool Add(ByteView bytes, std::string_view original);

    // Of every copy, in the order in which they were added.
    std::vector<std::string> Paths() const;

    // `text`, in which each copy's path, written plainly or within a JSON string, stands as its original's.
    std::string NamingOriginals(std::string text) const;

private:
    struct Copy {
        std::string path;
        std::string original;
        std::optional<FileView> held;  // read-only, shared for reading alone
    };

    PrivateCopies(UniqueHandle folder, std::string path) : m_folder(std::move(folder)), m_path(std::move(path)) {}

    UniqueHandle m_folder;  // with DELETE, shared with no one who would delete or rename it
    std::string m_path;
    std::vector<Copy> m_copies;
};
