#include "foundation/global_block.h"

#include <algorithm>
#include <atomic>

#include "foundation/handles.h"
#include "foundation/page_memory.h"

namespace {

// The heap gives the pages of a large block back to the system, and takes a fault for each when the next is filled.
// Every call to a worker fills and frees four state records, and those faults would be a third of its time. So the
// block of such a size that was freed last is kept for the next.
class SpareBlock {
public:
    ~SpareBlock() { Keep(nullptr); }

    static bool Suits(size_t size) { return size >= 256 * 1024 && size <= 448 * 1024; }

    void Keep(void* block) {
        if (void* displaced = m_block.exchange(block)) ::GlobalFree(displaced);
    }

    // Null when there is none. It has exactly that size, as those who are handed a block ask the system for it.
    void* Take(size_t size) {
        void* const block = m_block.exchange(nullptr);
        void* const resized = block ? ::GlobalReAlloc(block, size, GMEM_MOVEABLE) : nullptr;
        if (block && !resized) ::GlobalFree(block);
        return resized;
    }

private:
    std::atomic<void*> m_block = nullptr;
};

constinit SpareBlock g_spare;

void* AllocateFixed(size_t size) {
    void* const spare = SpareBlock::Suits(size) ? g_spare.Take(size) : nullptr;
    return spare ? spare : ::GlobalAlloc(GMEM_FIXED, size);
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
    if (SpareBlock::Suits(m_size)) return g_spare.Keep(release());
    DiscardPages(m_data, m_size);
    ::GlobalFree(release());
}
