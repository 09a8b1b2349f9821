#pragma once

#include <cstdint>

// A colour, laid out as an entry of a DIB's colour table.
struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;

    static constexpr RgbQuad Gray(uint8_t level) { return {level, level, level}; }

    // From 0xRRGGBB, as colours are commonly written.
    static constexpr RgbQuad FromHex(uint32_t rgb) {
        return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
    }

    // From a COLORREF, 0x00BBGGRR.
    static constexpr RgbQuad FromColorRef(uint32_t bgr) {
        return {static_cast<uint8_t>(bgr >> 16), static_cast<uint8_t>(bgr >> 8), static_cast<uint8_t>(bgr)};
    }

    constexpr bool IsGray() const { return blue == green && green == red; }
    constexpr bool operator==(const RgbQuad&) const = default;
};
static_assert(sizeof(RgbQuad) == 4 && alignof(RgbQuad) == 1);

inline constexpr RgbQuad kBlack = RgbQuad::Gray(0);
inline constexpr RgbQuad kWhite = RgbQuad::Gray(255);

// What a sample of that opacity looks like on white paper.
constexpr uint8_t OverWhite(uint8_t sample, uint8_t alpha) {
    return static_cast<uint8_t>(255 - ((255 - sample) * alpha + 127) / 255);
}

constexpr RgbQuad OverWhite(RgbQuad color, uint8_t alpha) {
    return {OverWhite(color.blue, alpha), OverWhite(color.green, alpha), OverWhite(color.red, alpha)};
}

// Each channel's share of the grey level, in 1024ths.
inline constexpr int kGrayWeightBlue = 117;
inline constexpr int kGrayWeightGreen = 601;
inline constexpr int kGrayWeightRed = 306;
inline constexpr int kGrayWeightBits = 10;

constexpr uint8_t GrayLevel(RgbQuad color) {
    const int weighted = kGrayWeightBlue * color.blue + kGrayWeightGreen * color.green + kGrayWeightRed * color.red;
    return static_cast<uint8_t>(weighted >> kGrayWeightBits);
}
