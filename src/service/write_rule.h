// The one rule for a file that a page names for writing, whatever writes it: a copy, a file written as it came, a page
// that a source writes in a file transfer, the driver's own settings, each part of a split; its rule of places for a
// file or folder that a page names for removal; and that for a file that a page names for reading. Any thread and any
// process of the service may call; a worker judges by the same home folder as the service, since it runs from there.
#pragma once

#include <string>

#include "foundation/error_code.h"

// Success when a file may be written at the path, which is what GetCanonicalPath gave and is the one to write to
// afterwards. Otherwise the refusal: CannotFindPath for an empty path, which cannot be judged; FileTypeNotSupported for
// a type that the system runs, installs or mounts, a document that carries macros, or another system's program, in any
// of the file's streams; SystemFolderForbidden for the service's home or the Windows folder, a file or folder inside
// either, or a stream of any of them.
ErrorCode CheckWritePath(const std::string& canonicalPath);
// The same for a removal, but for the types, which do not matter there; a folder that holds the home or the Windows
// folder is refused too.
ErrorCode CheckRemovePath(const std::string& canonicalPath);
// The same for a file that a page or a REST client names for reading, whatever reads it: SystemFolderForbidden for the
// home, a file inside it, or a stream of either, since it holds the service's settings, keys, certificates, tokens and
// the users' decisions, and nothing there is a page's; CannotFindFile for an empty path, which is also that of a
// device. The Windows folder may be read.
ErrorCode CheckReadPath(const std::string& canonicalPath);
