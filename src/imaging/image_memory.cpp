#include "imaging/image_memory.h"

#include "foundation/immortal.h"
#include "foundation/win32.h"

namespace {

uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{.dwLength = sizeof(MEMORYSTATUSEX)};
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
}

}  // namespace

CMemoryBudget& ImageMemoryBudget() {
    static Immortal<CMemoryBudget> budget(ImageMemoryCapacity(PhysicalMemoryBytes()));
    return *budget;
}
