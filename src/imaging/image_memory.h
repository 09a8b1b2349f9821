// The memory that the images of every request in progress may hold together: 2 GiB, or half the machine's memory
// where that is less, or less where a setting says so. A rendering reserves what it will hold before it makes its
// images, and a request alone is bounded only by the limit on each image (kMaxDibBytes).
#pragma once

#include <cstdint>

class CMemoryBudget;

inline constexpr uint64_t kMaxImageMemoryBytes = uint64_t{2} << 30;

// Of a machine with that much physical memory, and a setting of that many MiB (0 for none).
constexpr uint64_t ImageMemoryCapacity(uint64_t physicalBytes, uint32_t settingMiB = 0) {
    const uint64_t byMachine = physicalBytes / 2 < kMaxImageMemoryBytes ? physicalBytes / 2 : kMaxImageMemoryBytes;
    const uint64_t bySetting = uint64_t{settingMiB} << 20;
    return settingMiB != 0 && bySetting < byMachine ? bySetting : byMachine;
}

// Of this machine.
uint64_t PhysicalMemoryBytes();

// The image memory of this process, which renderings and the answers that wait for their readers share by origin. The
// setting counts as it is when it is first asked for.
CMemoryBudget& ImageMemoryBudget();
