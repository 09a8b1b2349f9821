#include <corvantis/module.h>

#include "foundation/atomic_file.h"

// The temporary files of this module, of a TIFF that is replaced or grown, are made by its own copy of the foundation.
void ModuleWatchTemporaryFolders(ModuleTemporaryFolderCallback announce) {
    try {
        WatchTemporaryFolders([announce](const std::string& folder) {
            if (announce) announce(folder.c_str());
        });
    } catch (...) {  // nothing crosses the boundary; the folders then go unnamed, as with a module that lacks this
    }
}
