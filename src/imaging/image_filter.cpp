#include "imaging/image_filter.h"

#include <cmath>
#include <new>

#include "imaging/pixels.h"
#include "imaging/skew_detector.h"

namespace {

constexpr int kWholePageMode = 0;
constexpr int kRectangleMode = 1;
constexpr int kReducedWidth = 200;
constexpr int kReducedMargin = 5;
// A block of the reduced copy that holds this share of ink, amid others that do, is not dust.
constexpr double kDenseInk = 0.25;
constexpr double kNoisePerPoint = 100000;
constexpr double kMaxMeasure = 100;

bool HasMargins(const BlankTest& test) {
    const RECT& rect = test.rect;
    return test.shrink && rect.left < 0 && rect.top < 0 && rect.right < 0 && rect.bottom < 0;
}

// The part of the page that the test is about, in stored rows.
RECT RegionOf(const BlankTest& test, const DibView& page) {
    RECT rect = test.rect;
    if (HasMargins(test)) {
        const auto margin = [](double negative) { return SaturateToInt(-negative); };
        return {margin(rect.left), margin(rect.top), page.Width() + rect.right, page.Height() + rect.bottom};
    }
    if (test.mode != kRectangleMode) return kWholeImage;
    if (rect.bottom == -1) rect.bottom = page.Height();
    return ToStoredRows(rect, page.Height());
}

bool Reduce(CImage& page, int mode) {
    const int width = mode > kRectangleMode ? SaturateToInt(mode / 100.0 * page.GetWidth()) : kReducedWidth;
    const int height = SaturateToInt(static_cast<float>(width) * static_cast<float>(page.GetHeight()) /
                                     static_cast<float>(page.GetWidth()));
    // A strip too thin to be reduced is measured as it is.
    if (width == 0 || height == 0) return true;
    // Picking one pixel in a dozen would step over strokes of text, and the smoothing would then wipe out the few
    // that were picked: every pixel must keep its share, so the copy is grey.
    const bool shrinks = width < page.GetWidth() || height < page.GetHeight();
    return page.Resample(width, height, shrinks ? ResampleMode::AreaAverage : ResampleMode::Nearest);
}

// Empty, with the reason in the page, when a step fails. The page is left as it was last measured.
std::optional<double> MeasureNoise(CImage& page, const BlankTest& test) {
    if (!page.CheckRect(kWholeImage)) return {};
    RECT region = RegionOf(test, page.Dib());
    if (!page.CheckRect(region)) {
        if (!HasMargins(test)) return 0;
        region = kWholeImage;
    }

    double hiddenInk = 0;
    if (test.shrink || test.mode == kWholePageMode) {
        if (!page.Threshold(region, test.threshold)) return {};
        if (test.shrink && !Reduce(page, test.mode)) return {};

        // Only the region is left by now.
        const RECT inner{kReducedMargin, kReducedMargin, page.GetWidth() - kReducedMargin,
                         page.GetHeight() - kReducedMargin};
        region = HasMargins(test) && page.CheckRect(inner) ? inner : kWholeImage;
        // Ink spread finely and evenly, as in a dithered picture, averages to an even grey that has no noise: it
        // counts by the spread of black and white within its blocks, before the smoothing mixes them.
        if (test.shrink) {
            hiddenInk = page.GetHiddenInkLevel(region, kDenseInk);
            if (page.GetErrorCode() != ImageError::None) return {};
        }
        if (!page.Filter(kSmoothingKernel)) return {};
    }
    const double noise = page.GetNoiseLevel(region);
    if (page.GetErrorCode() != ImageError::None) return {};
    return std::hypot(noise, hiddenInk);
}

}  // namespace

double CImageFilter::GetSkewAngle(ByteView dib, const RECT& pageRect) {
    CImage page(CImage::ReadOnly{dib});
    if (page.GetBitCount() == 16 && !page.IncreaseBpp(24)) return 0;
    if (!page.IsValid()) return 0;
    if (!::EqualRect(&pageRect, &kWholeImage)) page.Crop(ToStoredRows(pageRect, page.GetHeight()));
    try {
        return CSkewDetector(page.Dib()).GetSkewAngle();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

BlankVerdict CImageFilter::IsBlankImage(ByteView dib, const BlankTest& test) {
    CImage page(CImage::ReadOnly{dib});
    const auto noise = MeasureNoise(page, test);
    m_error = noise ? ImageError::None : page.GetErrorCode();
    if (!noise) return {};

    const double value = std::min(*noise / kNoisePerPoint, kMaxMeasure);
    return {test.maxValue >= value, value};
}
