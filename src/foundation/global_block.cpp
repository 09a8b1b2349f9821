#include "foundation/global_block.h"

#include <algorithm>

#include "foundation/handles.h"

GlobalBlock GlobalBlock::Allocate(size_t size) {
    return {::GlobalAlloc(GMEM_FIXED, size), size};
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
    void* resized = m_data ? ::GlobalReAlloc(m_data, std::max<size_t>(size, 1), GMEM_MOVEABLE)  //
                           : ::GlobalAlloc(GMEM_FIXED, size);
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
    ::GlobalFree(release());
}
