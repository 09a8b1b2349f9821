/* What the C interfaces of all add-on modules share.
 *
 * A module is a DLL that the library loads at run time and whose entries it resolves by name. Texts and paths are
 * zero-terminated UTF-8. Callbacks run on the calling thread, during the entry that was given them. No exception
 * crosses the boundary in either direction.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define CORVANTIS_MODULE_LINKAGE extern "C"
#else
#define CORVANTIS_MODULE_LINKAGE
#endif

/* Marks an entry. A module is compiled with CORVANTIS_BUILDING_MODULE; its users take only the entries' types. */
#ifdef CORVANTIS_BUILDING_MODULE
#define CORVANTIS_MODULE_API CORVANTIS_MODULE_LINKAGE __declspec(dllexport)
#else
#define CORVANTIS_MODULE_API CORVANTIS_MODULE_LINKAGE
#endif

enum { MODULE_LOG_ERROR = 1, MODULE_LOG_WARNING = 2, MODULE_LOG_INFO = 3 };

/* Receives one line of a module's log at one of the levels above. Optional everywhere; the answer is ignored. */
typedef int32_t (*ModuleLogCallback)(void* context, int32_t level, const char* text);

/* Stores a block of `size` bytes in *block and answers 0. The block belongs to the entry's caller from then on. */
typedef int32_t (*ModuleAllocator)(void** block, uint64_t size);

/* Receives the folder, as an absolute path, in which a module is about to make a temporary file of its own, before the
 * first one there. */
typedef void (*ModuleTemporaryFolderCallback)(const char* folder);

/* Optional in every module. The library calls it once it has loaded the module, so that it can remove what the module
 * made in a process that was killed. Unlike other callbacks, `announce` is kept: the module calls it, from then on, on
 * the thread of whichever entry is about to make a temporary file there. */
CORVANTIS_MODULE_API void ModuleWatchTemporaryFolders(ModuleTemporaryFolderCallback announce);
