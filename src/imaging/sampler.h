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

    RgbQuad GetPixelColorInterpolated(float x, float y) const;
    // The same for `count` positions, and much faster.
    void GetPixelColorsInterpolated(const float* x, const float* y, int count, RgbQuad* colors) const;

    // The mean over a box centred on the position.
    RgbQuad GetAreaColorInterpolated(float x, float y, float boxWidth, float boxHeight) const;

private:
    class Coverage;

    bool AreFixedPointPositions(__m128 x, __m128 y) const;
    RgbQuad Outside(int64_t x, int64_t y) const;
    Channels ChannelsAt(int64_t x, int64_t y) const { return ToChannels(GetPixelColorWithOverflow(x, y)); }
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
