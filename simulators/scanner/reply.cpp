/*
 * Carries bytes across global memory handles and turns doubles into TWAIN's 16.16 fixed-point
 * numbers and back.
 */
#include "reply.h"

#include <algorithm>
#include <cmath>

#include "foundation/win32.h"

namespace {

constexpr double kFix32One = 65536;

}  // namespace

TW_HANDLE HandOver(ByteView bytes) {
    // A movable block of zero bytes comes out discarded and cannot be locked, so empty input still
    // asks for one byte.
    const HGLOBAL handle = ::GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(bytes.size(), 1));
    if (!handle) throw std::bad_alloc();
    std::ranges::copy(bytes, static_cast<uint8_t*>(::GlobalLock(handle)));
    ::GlobalUnlock(handle);
    return handle;
}

std::vector<uint8_t> CopyBlock(TW_HANDLE handle) {
    const auto* data = static_cast<const uint8_t*>(::GlobalLock(handle));
    if (!data) return {};
    std::vector<uint8_t> bytes(data, data + ::GlobalSize(handle));
    ::GlobalUnlock(handle);
    return bytes;
}

TW_FIX32 ToFix32(double value) {
    // Rounding comes before the split, so Whole is the floor: -0.25 gives -16384, kept as Whole -1
    // and Frac 49152.
    const long bits = std::lround(value * kFix32One);
    return {static_cast<TW_INT16>(bits >> 16), static_cast<TW_UINT16>(bits)};
}

double FromFix32(TW_FIX32 value) {
    return value.Whole + value.Frac / kFix32One;
}
