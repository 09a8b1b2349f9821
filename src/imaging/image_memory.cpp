#include "imaging/image_memory.h"

#include "foundation/win32.h"

uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{.dwLength = sizeof(MEMORYSTATUSEX)};
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
}
