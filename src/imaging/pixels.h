// What the pixel loops are made of, for DIBs of 1, 4, 8 and 24 bits. Positions are not checked unless it says so.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "imaging/dib.h"
#include "imaging/palette.h"

// Truncates a number that may lie outside the range of int; it must not be NaN.
inline int SaturateToInt(double value) {
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

template <class Number>
constexpr uint8_t ClampToByte(Number value) {
    return static_cast<uint8_t>(std::clamp<Number>(value, 0, 255));
}

// Blue, green and red in single precision, with the usual arithmetic on all of them at once.
using Channels = __m128;

// From the low three bytes of a number.
inline Channels ToChannels(uint32_t bgr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(bgr & 0x00FFFFFF));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

inline Channels ToChannels(RgbQuad color) {
    return ToChannels(std::bit_cast<uint32_t>(color));
}

// From four 32-bit lanes, each clamped to 0 ... 255.
inline RgbQuad ToColor(__m128i lanes) {
    const __m128i words = _mm_packs_epi32(lanes, lanes);
    return std::bit_cast<RgbQuad>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)) & 0x00FFFFFF);
}

// Truncates and clamps.
inline RgbQuad ToColor(Channels channels) {
    return ToColor(_mm_cvttps_epi32(channels));
}

class PixelReader {
public:
    explicit PixelReader(const DibView& dib) : m_dib(dib), m_palette(dib.FullPalette()) {}

    const DibView& Dib() const { return m_dib; }
    bool Contains(int64_t x, int64_t y) const { return x >= 0 && x < m_dib.Width() && y >= 0 && y < m_dib.Height(); }

    RgbQuad At(const uint8_t* row, int x) const {
        return m_dib.IsIndexed() ? m_palette[ReadIndex(row, x, m_dib.BitCount())] : ReadBgr(row, x);
    }
    RgbQuad At(int x, int y) const { return At(m_dib.Row(y), x); }

    Channels ChannelsAt(const uint8_t* row, int x) const {
        if (m_dib.IsIndexed()) return ToChannels(m_palette[ReadIndex(row, x, m_dib.BitCount())]);
        // One load of four bytes. It starts a byte early, as there is always one before a pixel but not always one
        // after.
        uint32_t bytes;
        std::memcpy(&bytes, row + size_t{3} * x - 1, sizeof bytes);
        return ToChannels(bytes >> 8);
    }

    // Checked: a position outside the image reads as pixel (0, 0).
    RgbQuad GetPixelColor(int x, int y) const { return Contains(x, y) ? At(x, y) : At(0, 0); }

private:
    DibView m_dib;
    ColorTable m_palette;
};

// Writes colours, to an indexed DIB as their nearest entries. Threads may share one if they keep to their own rows.
class PixelWriter {
public:
    explicit PixelWriter(const MutableDibView& dib) : m_dib(dib), m_matcher(dib) {}

    // Pixels left to right - 1 of row y become colorAt(x), which is asked once for each, in order.
    // This is the inner loop of most operations, hence the forced inlining.
    template <class ColorAt>
    [[gnu::flatten]] void WriteRun(int y, int left, int right, ColorAt colorAt) const {
        uint8_t* row = m_dib.Row(y);
        if (!m_dib.IsIndexed()) {
            for (int x = left; x < right; ++x) {
                WriteBgr(row, x, colorAt(x));
            }
            return;
        }

        // A run of one colour costs one search.
        const int bitCount = m_dib.BitCount();
        RgbQuad previous = kBlack;
        uint8_t index = m_matcher.GetNearestIndex(previous);
        for (int x = left; x < right; ++x) {
            const RgbQuad color = colorAt(x);
            if (std::bit_cast<uint32_t>(color) != std::bit_cast<uint32_t>(previous)) {
                index = m_matcher.GetNearestIndex(color);
                previous = color;
            }
            WriteIndex(row, x, bitCount, index);
        }
    }

    template <class ColorAt>
    void WriteRow(int y, ColorAt colorAt) const {
        WriteRun(y, 0, m_dib.Width(), colorAt);
    }

    void Fill(int y, int left, int right, RgbQuad color) const {
        WriteRun(y, left, right, [color](int) { return color; });
    }

private:
    MutableDibView m_dib;
    PaletteMatcher m_matcher;
};
