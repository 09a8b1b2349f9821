/*
 * Converts coordinates between float and TWAIN's 16.16 fixed-point numbers, a rectangle being
 * converted edge by edge, and gives the sizes of item types; nothing here keeps state.
 */
#include "twain/twain_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kFix32One = 65536;

}  // namespace

TW_FIX32 FloatToFix32(float value) {
    // NaN counts as 0. The clamp comes before the cast because a double outside the range of
    // int32_t has no defined conversion.
    const double scaled = std::isnan(value) ? 0 : std::round(value * kFix32One);
    const auto bits = static_cast<int32_t>(std::clamp<double>(scaled, INT32_MIN, INT32_MAX));
    // The whole part is rounded down and the fraction counts up from it: -1.25 scales to -81920,
    // which splits into -2 and 49152, that is -2 + 0.75.
    return {static_cast<TW_INT16>(bits >> 16), static_cast<TW_UINT16>(bits)};
}

float Fix32ToFloat(TW_FIX32 value) {
    return static_cast<float>(value.Whole) + static_cast<float>(value.Frac / kFix32One);
}

TW_FRAME ToTwainFrame(const SFrame& frame) {
    return {FloatToFix32(frame.left), FloatToFix32(frame.top), FloatToFix32(frame.right), FloatToFix32(frame.bottom)};
}

SFrame FromTwainFrame(const TW_FRAME& frame) {
    return {Fix32ToFloat(frame.Left), Fix32ToFloat(frame.Top), Fix32ToFloat(frame.Right), Fix32ToFloat(frame.Bottom)};
}

size_t TwainTypeSize(TW_UINT16 itemType) {
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return sizeof(TW_UINT8);
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return sizeof(TW_UINT16);
    case TWTY_INT32:
    case TWTY_UINT32: return sizeof(TW_UINT32);
    case TWTY_FIX32: return sizeof(TW_FIX32);
    case TWTY_FRAME: return sizeof(TW_FRAME);
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR64: return sizeof(TW_STR64);
    case TWTY_STR128: return sizeof(TW_STR128);
    case TWTY_STR255: return sizeof(TW_STR255);
    case TWTY_STR1024: return sizeof(TW_STR1024);
    case TWTY_UNI512: return sizeof(char16_t[512]);
    case TWTY_HANDLE: return sizeof(TW_HANDLE);
    default: return 0;
    }
}
