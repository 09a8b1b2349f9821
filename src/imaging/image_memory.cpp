/*
 * Sizes one process-wide budget from physical memory and a setting, on first use.
 */
#include "imaging/image_memory.h"

#include "foundation/immortal.h"
#include "foundation/memory_budget.h"
#include "foundation/win32.h"
#include "service/settings.h"

uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{.dwLength = sizeof(MEMORYSTATUSEX)};
    // UINT64_MAX on failure leaves the fixed cap or the setting to decide.
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
}

CMemoryBudget& ImageMemoryBudget() {
    static Immortal<CMemoryBudget> budget(ImageMemoryCapacity(PhysicalMemoryBytes(), GetImageMemorySettingMiB()));
    return *budget;
}
