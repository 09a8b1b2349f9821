// The cache folder of a home holds a folder for each client, with enciphered copies of its pages that no other process
// can read. A host that is killed leaves them there for good. So a host keeps a lock file beside its cache folder
// (the folder's path and ".lock") open without sharing it, for as long as it runs: no second host can open it
// meanwhile, and the system lets go of it when the process ends, however it ends. A process id would not do, since ids
// are used again.
#pragma once

#include <string>

#include "foundation/handles.h"

// Takes the folder and removes everything in it but the folders that other running hosts hold in the same way (the
// per-user cache folders). Gives nothing, and removes nothing, when a running host holds the folder or the lock cannot
// be made. What it gives is to be kept while the process runs.
UniqueHandle TakeCacheFolder(const std::string& folder);
