// The memory that the images of every request in progress may hold together: 2 GiB, or half the machine's memory
// where that is less. A rendering reserves what it will hold before it makes its images, and a request alone is
// bounded only by the limit on each image (kMaxDibBytes).
#pragma once

#include <cstdint>

#include "foundation/memory_budget.h"

inline constexpr uint64_t kMaxImageMemoryBytes = uint64_t{2} << 30;

// Of a machine with that much physical memory.
constexpr uint64_t ImageMemoryCapacity(uint64_t physicalBytes) {
    return physicalBytes / 2 < kMaxImageMemoryBytes ? physicalBytes / 2 : kMaxImageMemoryBytes;
}

CMemoryBudget& ImageMemoryBudget();
