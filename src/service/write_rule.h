// The one rule for a file that a page names for writing, whatever writes it: a copy, a file written as it came, a page
// that a source writes in a file transfer, the driver's own settings, each part of a split; its rule of places for a
// file or folder that a page names for removal; and that for a file that a page names for reading. Any thread and any
// process of the service may call; a worker judges by the same home folder as the service, since it runs from there.
#pragma once

#include <string>

#include "foundation/error_code.h"
#include "foundation/handles.h"

// Success when a file may be written at the path, which is what GetCanonicalPath gave and is the one to write to
// afterwards. Otherwise the refusal: CannotFindPath for an empty path, which cannot be judged; FileTypeNotSupported for
// a type that the system runs, installs or mounts, a document that carries macros, or another system's program, in any
// of the file's streams; SystemFolderForbidden for the service's home or the Windows folder, a file or folder inside
// either, or a stream of any of them.
ErrorCode CheckWritePath(const std::string& canonicalPath);
// The same for a folder in which files are to be made, whose own name and type do not matter.
ErrorCode CheckFolderForWriting(const std::string& canonicalPath);
// The same for a removal, but for the types, which do not matter there; a folder that holds the home or the Windows
// folder is refused too.
ErrorCode CheckRemovePath(const std::string& canonicalPath);
// The same for a file that a page or a REST client names for reading, whatever reads it: SystemFolderForbidden for the
// home, a file inside it, or a stream of either, since it holds the service's settings, keys, certificates, tokens and
// the users' decisions, and nothing there is a page's; CannotFindFile for an empty path, which is also that of a
// device. The Windows folder may be read.
ErrorCode CheckReadPath(const std::string& canonicalPath);

// A judgement of a path holds only for the file that the path led to at that moment: a link swapped in afterwards, or a
// hard link, whose name is its own, leads elsewhere. So a road opens the file first, judges what it opened here, and
// then reads, writes or removes through that same handle.
enum class FileUse { Read, Write, Remove };

// The rule of that use for the file or folder that the handle has open: by the path that the handle gives, which under
// Wine is where a Unix symlink leads, as no attribute of it tells; and, for a file with more than one name, by what it
// is, so that a hard link to a file of the home is the home's. A removal takes only a name, so no other name of the
// file counts there. CannotFindFile when the system cannot say where the handle is.
ErrorCode CheckOpenedFile(HANDLE file, FileUse use);

// Opens an existing file or folder and judges what was opened; the handle is the one to use, and is empty with the
// refusal, or with the system's error as the thread's last error when nothing could be opened (Success then).
struct SJudgedFile {
    UniqueHandle handle;
    ErrorCode refusal = ErrorCode::Success;
};
SJudgedFile OpenJudgedFile(const std::string& path, FileUse use, DWORD access, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// For a road whose module opens the file by its name: a file that is there is judged as opened too, as OpenJudgedFile
// does, since a hard link's name is its own. Success where nothing is there yet.
ErrorCode CheckExistingFileAsOpened(const std::string& canonicalPath, FileUse use);
