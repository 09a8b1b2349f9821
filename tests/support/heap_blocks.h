// What a test can see of a leak that ends with a thread.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <thread>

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

// How many more blocks are in use after `threads` threads have each run `work` and ended. One thread runs it first, so
// that what all threads share is already made. Fewer may be in use than before, where a thread that an earlier test
// left behind frees its own meanwhile.
template <typename Work>
ptrdiff_t BlocksLeftByThreads(size_t threads, const Work& work) {
    const auto runAndEnd = [&work] { std::thread(work).join(); };
    runAndEnd();
    const auto before = static_cast<ptrdiff_t>(BlocksInUse());
    for (size_t thread = 0; thread < threads; ++thread)
        runAndEnd();
    return static_cast<ptrdiff_t>(BlocksInUse()) - before;
}
