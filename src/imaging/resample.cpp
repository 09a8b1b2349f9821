// CImage: changing the size in pixels, and the resolution.
#include <new>

#include "foundation/error_code.h"
#include "imaging/image.h"
#include "imaging/sampler.h"
#include "imaging/scalers.h"

namespace {

// The numbers that a page may give, of which some have no name of their own.
constexpr uint32_t kLastInterpolation = 5;
constexpr uint32_t kLastEdgeMethod = 6;

// Goes by the numbers rather than the names, so values without a name pass if they are in range,
// and 0 does not.
bool IsAccepted(const Sampling& sampling) {
    const uint32_t interpolation = ToInt(sampling.interpolation);
    const uint32_t edge = ToInt(sampling.edge);
    return interpolation >= 1 && interpolation <= kLastInterpolation && edge >= 1 && edge <= kLastEdgeMethod;
}

// An average cannot enlarge.
ResampleMode SuitableMode(ResampleMode mode, const DibView& source, int width, int height) {
    // One smaller side is enough to keep the average: 100 x 100 to 50 x 200 stays as it is. To 200
    // x 200 it becomes bilinear, and a source only one pixel wide or high falls back to the
    // nearest pixel.
    if (mode != ResampleMode::AreaAverage || width < source.Width() || height < source.Height()) return mode;
    return source.Width() >= 2 && source.Height() >= 2 ? ResampleMode::Bilinear : ResampleMode::Nearest;
}

void Scale(const DibView& source, const MutableDibView& target, ResampleMode mode) {
    switch (mode) {
    case ResampleMode::Nearest: return ScaleNearest(source, target);
    case ResampleMode::BSpline: return ScaleBSpline(source, target);
    case ResampleMode::AreaAverage: return ScaleByAreaAverage(source, target);
    default: break;
    }
    // Every mode not handled above arrives here. Boxes are used only if both sides shrink and the
    // pixels hold colours rather than indexes.
    const bool shrinks = target.Width() < source.Width() && target.Height() < source.Height();
    if (shrinks && !source.IsIndexed()) return ShrinkByBoxes(source, target);
    ScaleBilinear(source, target);
}

int SizeAtResolution(int size, int oldDpi, int newDpi) {
    // An old resolution of 0 counts as the default. Going from 96 to 72 dots turns 300 pixels into
    // 0.75 * 300 = 225.
    const float ratio = static_cast<float>(newDpi) / static_cast<float>(oldDpi != 0 ? oldDpi : kDefaultDpi);
    return SaturateToInt(double{ratio * static_cast<float>(size)} + 0.5);
}

}  // namespace

bool CImage::Resample(int width, int height, ResampleMode mode) {
    if (!Begin() || width == 0 || height == 0) return false;
    if (width < 0 || height < 0) return Fail(ImageError::BadArgument);
    if (width == GetWidth() && height == GetHeight()) return true;

    // Settled before anything else, because the mode decides whether the image is widened and how
    // many bits the result has: an average yields 24 bits, the other modes keep the image's own.
    mode = SuitableMode(mode, m_dib, width, height);
    const bool averages = mode == ResampleMode::AreaAverage;
    if (averages && GetBitCount() == 16 && !IncreaseBpp(24)) return false;
    if (!BeginPixelWork()) return false;

    NewDib result = NewLike(width, height, averages ? 24 : GetBitCount());
    try {
        // A failed allocation skips the scaling, and Transfer receives the failed result.
        if (result) Scale(m_dib, result.view, mode);
    } catch (const std::bad_alloc&) {
        return Fail(ImageError::OutOfMemory);
    }
    return Transfer(std::move(result));
}

bool CImage::ResampleInterpolated(int width, int height, const Sampling& sampling) {
    if (!IsValid() || width < 1 || height < 1 || !IsAccepted(sampling)) return Fail(ImageError::BadArgument);
    if (width == GetWidth() && height == GetHeight()) return Begin();
    if (!BeginPixelWork()) return false;

    const float xScale = ScaleFactor(GetWidth(), width);
    const float yScale = ScaleFactor(GetHeight(), height);
    // Pixel centres lie on whole numbers, hence the half pixel added and taken off. At a scale of
    // 2, target pixel 0 maps to 0.5, midway between source pixels 0 and 1, and target pixel 1 to
    // 2.5.
    const auto center = [](int position, float scale) { return (static_cast<float>(position) + 0.5f) * scale - 0.5f; };
    const Sampler source(m_dib, sampling);
    return Recolor(NewLike(width, height, GetBitCount()), [&](const PixelWriter& target, int y) {
        const float sourceY = center(y, yScale);
        target.WriteRow(
            y, [&](int x) { return source.GetAreaColorInterpolated(center(x, xScale), sourceY, xScale, yScale); });
    });
}

bool CImage::SetDPI(int xDpi, int yDpi, bool resample, Interpolation interpolation) {
    if (!Begin()) return false;
    if (resample) {
        // The sizes depend on the old resolution, so it may be replaced only after this step. A
        // size that comes out as 0 is refused by ResampleInterpolated, and the resolution then
        // stays unchanged.
        const int width = SizeAtResolution(GetWidth(), GetXDpi(), xDpi);
        const int height = SizeAtResolution(GetHeight(), GetYDpi(), yDpi);
        // Clamp lets positions beyond the border take the edge pixels, so no background colour
        // mixes in.
        if (!ResampleInterpolated(width, height, {interpolation, EdgeMethod::Clamp})) return false;
    }

    auto dib = MakeWritable();
    if (!dib) return false;
    dib->SetResolution(PelsPerMeterFromDpi(xDpi), PelsPerMeterFromDpi(yDpi));
    m_dib = *dib;
    return true;
}
