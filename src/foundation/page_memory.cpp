#include "foundation/page_memory.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kDiscardedAtOnce = 4 << 20;  // about a millisecond
constexpr size_t kLeastDiscarded = 4 * kDiscardedAtOnce;
// Under Wine a thread that is being started waits through the whole of a discard that goes on piece after piece: the
// discarding thread takes the map of memory again before the waiter has woken. So after this many bytes the discard
// stops for as long as a waiter needs to have its turn.
constexpr size_t kDiscardedBeforeGivingWay = kLeastDiscarded;
constexpr DWORD kGiveWayMs = 1;

}  // namespace

void* AllocatePages(size_t size) {
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

UniqueHandle CreateSharedMemory(uint64_t size) {
    return UniqueHandle(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                             static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr));
}

void FreePages(void* block) {
    if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

void DiscardPages(void* block, size_t size) {
    if (!block || size < kLeastDiscarded) return;
    // Only whole pages that the block alone covers: a heap keeps its own records next to it.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kPageBytes - 1) & ~(kPageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kPageBytes - 1);
    for (uintptr_t piece = begin; piece < end; piece += kDiscardedAtOnce) {
        if (piece != begin && (piece - begin) % kDiscardedBeforeGivingWay == 0) ::Sleep(kGiveWayMs);
        // The access is ignored; a failure leaves the pages to the free that follows.
        ::VirtualAlloc(reinterpret_cast<void*>(piece), std::min(kDiscardedAtOnce, end - piece), MEM_RESET,
                       PAGE_NOACCESS);
    }
}
