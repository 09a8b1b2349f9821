// A block of global memory that is exchanged with a driver: owned, and locked for as long as it is.
//
// Drivers hand back handles that are none. Such a block is false and has no bytes, and is neither read nor freed.
#pragma once

#include <corvantis/twain.h>

#include "foundation/bytes.h"
#include "foundation/handles.h"

class CDriverBlock {
public:
    CDriverBlock() = default;
    // Takes over what a driver handed back.
    explicit CDriverBlock(TW_HANDLE handle);
    // Zero-filled and movable, as the standard asks of what an application hands in. False when memory ran out.
    static CDriverBlock Allocate(size_t size);

    explicit operator bool() const { return m_handle && m_data; }
    TW_HANDLE Handle() const { return m_handle.get(); }
    MutableByteView Bytes() const { return *this ? MutableByteView(m_data, m_size) : MutableByteView(); }

private:
    static void UnlockAndFree(HGLOBAL handle);

    UniqueResource<HGLOBAL, UnlockAndFree> m_handle;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
