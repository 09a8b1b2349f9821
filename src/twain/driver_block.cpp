#include "twain/driver_block.h"

#include <algorithm>

CDriverBlock::CDriverBlock(TW_HANDLE handle) {
    if (!handle || ::GlobalFlags(handle) == GMEM_INVALID_HANDLE) return;
    m_size = ::GlobalSize(handle);
    if (m_size == 0) return;
    m_handle.reset(handle);
    m_data = static_cast<uint8_t*>(::GlobalLock(handle));
}

CDriverBlock CDriverBlock::Allocate(size_t size) {
    // A movable block of no bytes is born discarded and cannot be locked.
    return CDriverBlock(::GlobalAlloc(GHND, std::max<size_t>(size, 1)));
}

void CDriverBlock::UnlockAndFree(HGLOBAL handle) {
    ::GlobalUnlock(handle);
    ::GlobalFree(handle);
}
