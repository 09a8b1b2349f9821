// Conversions between TWAIN's small types and ours.
#pragma once

#include <corvantis/twain.h>

#include <cstddef>

// A rectangle in the source's current units.
struct SFrame {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    bool operator==(const SFrame&) const = default;
};

// Rounds to the nearest 1/65536. A number beyond the type's range gives its nearest end.
TW_FIX32 FloatToFix32(float value);
float Fix32ToFloat(TW_FIX32 value);

TW_FRAME ToTwainFrame(const SFrame& frame);
SFrame FromTwainFrame(const TW_FRAME& frame);

// The bytes of one item of a TWTY_... type; 0 for an unknown type.
size_t TwainTypeSize(TW_UINT16 itemType);

// TWTY_INT8 to TWTY_BOOL.
constexpr bool IsIntegerType(TW_UINT16 itemType) {
    return itemType <= TWTY_BOOL;
}

// TWTY_STR32 to TWTY_STR1024.
constexpr bool IsStringType(TW_UINT16 itemType) {
    return itemType >= TWTY_STR32 && itemType <= TWTY_STR1024;
}
