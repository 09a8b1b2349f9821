#include "foundation/global_block.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "foundation/handles.h"
#include "foundation/page_memory.h"

namespace {

// The heap gives the pages of a large block back to the system, and takes a fault for each when the next is filled.
// Every call to a worker fills and frees four state records, two of them at once on the service's side, and those
// faults would be a third of its time. So the last blocks of such sizes that were freed are kept for the next.
class SpareBlocks {
public:
    ~SpareBlocks() {
        for (std::atomic<void*>& slot : m_slots) {
            if (void* block = slot.exchange(nullptr)) ::GlobalFree(block);
        }
    }

    static bool Suits(size_t size) { return size >= 256 * 1024 && size <= kLargest; }

    // A new block is made at the largest size and then cut down, so that it can grow again where it is.
    static void* Allocate(size_t size) {
        void* const block = ::GlobalAlloc(GMEM_FIXED, kLargest);
        void* const resized = block ? ::GlobalReAlloc(block, size, GMEM_MOVEABLE) : nullptr;
        if (block && !resized) ::GlobalFree(block);
        return resized ? resized : ::GlobalAlloc(GMEM_FIXED, size);
    }

    void Keep(void* block) {
        for (std::atomic<void*>& slot : m_slots) {
            void* empty = nullptr;
            if (slot.compare_exchange_strong(empty, block)) return;
        }
        ::GlobalFree(block);
    }

    // Null when there is none. It has exactly that size, as those who are handed a block ask the system for it.
    void* Take(size_t size) {
        for (std::atomic<void*>& slot : m_slots) {
            void* const block = slot.exchange(nullptr);
            if (!block) continue;
            void* const resized = ::GlobalReAlloc(block, size, GMEM_MOVEABLE);
            if (!resized) ::GlobalFree(block);
            return resized;
        }
        return nullptr;
    }

private:
    static constexpr size_t kLargest = 448 * 1024;
    std::array<std::atomic<void*>, 4> m_slots = {};
};

constinit SpareBlocks g_spares;

void* AllocateFixed(size_t size) {
    if (!SpareBlocks::Suits(size)) return ::GlobalAlloc(GMEM_FIXED, size);
    void* const spare = g_spares.Take(size);
    return spare ? spare : SpareBlocks::Allocate(size);
}

}  // namespace

GlobalBlock GlobalBlock::Allocate(size_t size) {
    return {AllocateFixed(size), size};
}

GlobalBlock GlobalBlock::AllocateZeroed(size_t size) {
    return {::GlobalAlloc(GPTR, size), size};
}

GlobalBlock GlobalBlock::CopyOf(ByteView bytes) {
    GlobalBlock block = Allocate(bytes.size());
    // Not ranges::copy, here or wherever much is copied: from constant bytes, GCC 12's moves them one by one.
    if (block) std::copy_n(bytes.data(), bytes.size(), block.data());
    return block;
}

GlobalBlock GlobalBlock::Adopt(void* handle) {
    UniqueResource<HGLOBAL, ::GlobalFree> owner(handle);
    if (!owner) return {};
    const size_t size = ::GlobalSize(handle);
    const void* content = ::GlobalLock(handle);
    if (!content) return {};
    if (content == handle) return {owner.release(), size};

    GlobalBlock copy = CopyOf({static_cast<const uint8_t*>(content), size});
    ::GlobalUnlock(handle);
    return copy;
}

bool GlobalBlock::Resize(size_t size) {
    if (m_data && size == m_size) return true;
    // GMEM_MOVEABLE lets a fixed block change its address; it stays fixed. A size of 0 would ask to discard it.
    void* resized = m_data ? ::GlobalReAlloc(m_data, std::max<size_t>(size, 1), GMEM_MOVEABLE) : AllocateFixed(size);
    if (resized) {
        m_data = static_cast<uint8_t*>(resized);
    } else if (!m_data || size > m_size) {
        return false;
    }
    m_size = size;
    return true;
}

void GlobalBlock::reset() {
    if (!m_data) return;
    const LastErrorKeeper lastError;
    if (SpareBlocks::Suits(m_size)) return g_spares.Keep(release());
    DiscardPages(m_data, m_size);
    ::GlobalFree(release());
}
