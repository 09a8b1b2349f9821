// What a test can see of a leak that ends with a thread.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <span>

// Of all of the process's heaps.
inline size_t BlocksInUse() {
    std::array<HANDLE, 64> heaps{};
    const DWORD count = std::min<DWORD>(::GetProcessHeaps(heaps.size(), heaps.data()), heaps.size());
    size_t blocks = 0;
    for (const HANDLE heap : std::span(heaps).first(count)) {
        ::HeapLock(heap);
        PROCESS_HEAP_ENTRY entry{};
        while (::HeapWalk(heap, &entry))
            blocks += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
        ::HeapUnlock(heap);
    }
    return blocks;
}
