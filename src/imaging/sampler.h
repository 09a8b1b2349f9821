// Colours between and outside the pixels of a DIB of 1, 4, 8 or 24 bits. Pixel (x, y) is the unit square centred on
// that position. Positions must be finite. Threads may share a sampler.
#pragma once

#include "imaging/image.h"
#include "imaging/pixels.h"

class Sampler {
public:
    Sampler(const DibView& dib, const Sampling& sampling);

    // A pixel, or what the edge method puts in place of one outside the image.
    RgbQuad GetPixelColorWithOverflow(int64_t x, int64_t y) const {
        return m_pixels.Contains(x, y) ? m_pixels.At(static_cast<int>(x), static_cast<int>(y)) : Outside(x, y);
    }

    RgbQuad GetPixelColorInterpolated(float x, float y) const {
        return IsFixedPointPosition(x, y) ? FixedPointBilinear(x, y) : Interpolate(x, y);
    }

    // The mean over a box centred on the position.
    RgbQuad GetAreaColorInterpolated(float x, float y, float boxWidth, float boxHeight) const;

private:
    class Coverage;

    bool IsFixedPointPosition(float x, float y) const {
        return x >= 0 && x < m_fixedPointEndX && y >= 0 && y < m_fixedPointEndY;
    }
    RgbQuad FixedPointBilinear(float x, float y) const;

    RgbQuad Outside(int64_t x, int64_t y) const;
    Channels ChannelsAt(int64_t x, int64_t y) const { return ToChannels(GetPixelColorWithOverflow(x, y)); }
    RgbQuad Interpolate(float x, float y) const;
    RgbQuad Bilinear(float x, float y) const;
    RgbQuad Cubic(float x, float y) const;
    Channels SumCovered(const Coverage& columns, const Coverage& rows) const;
    Channels SumSampled(const Coverage& columns, const Coverage& rows) const;

    PixelReader m_pixels;
    Sampling m_sampling;
    // Bilinear sampling of 24 bits has a fast form wherever all four neighbours exist; otherwise these are 0.
    float m_fixedPointEndX = 0;
    float m_fixedPointEndY = 0;
};

// The inner loop of a free rotation. Weights are in 256ths.
inline RgbQuad Sampler::FixedPointBilinear(float x, float y) const {
    const auto fixedX = static_cast<int64_t>(x * 256);
    const auto fixedY = static_cast<int64_t>(y * 256);
    const int fractionX = fixedX & 0xFF;
    const int fractionY = fixedY & 0xFF;
    const int upperRight = fractionX * fractionY >> 8;
    const int upperLeft = fractionY - upperRight;
    const int lowerRight = fractionX - upperRight;
    const int lowerLeft = 256 - fractionX - upperLeft;

    // Two pixels are six bytes. The upper load starts two bytes early, so that neither can leave the block.
    const DibView& dib = m_pixels.Dib();
    const uint8_t* corner = dib.Row(static_cast<int>(fixedY >> 8)) + 3 * (fixedX >> 8);
    const __m128i lower = _mm_loadu_si64(corner);
    const __m128i upper = _mm_srli_epi64(_mm_loadu_si64(corner + dib.Stride() - 2), 16);

    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_unpacklo_epi8(lower, upper);
    const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), _mm_set1_epi32(upperLeft << 16 | lowerLeft));
    const __m128i right = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(pairs, 6), zero),
                                         _mm_set1_epi32(upperRight << 16 | lowerRight));
    return ToColor(_mm_srli_epi32(_mm_add_epi32(left, right), 8));
}
