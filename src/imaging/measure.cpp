// CImage: noise, and where the content lies.
#include <cmath>
#include <new>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixels.h"

namespace {

// Content is looked for in a copy of this width, in which specks of dust vanish.
constexpr int kContentWidth = 300;

// White, taken as one 24-bit number; black is 0.
constexpr double kWhiteValue = 0xFFFFFF;

template <class Predicate>
std::optional<RECT> BoundsOf(const DibView& dib, Predicate counts) {
    const PixelReader pixels(dib);
    std::optional<RECT> bounds;
    for (LONG y = 0; y < dib.Height(); ++y) {
        const uint8_t* row = dib.Row(y);
        for (LONG x = 0; x < dib.Width(); ++x) {
            if (!counts(pixels.At(row, x))) continue;
            if (!bounds) bounds = RECT{x, y, x, y};
            bounds->left = std::min(bounds->left, x);
            bounds->right = std::max(bounds->right, x);
            bounds->bottom = y;
        }
    }
    return bounds;
}

}  // namespace

double CImage::GetNoiseLevel(const RECT& rect) {
    const auto area = BeginPixelWork() ? Clip(rect) : std::nullopt;
    if (!area) return 0;

    // Each pixel is compared with the mean of the pixels so far, not with the final one.
    const PixelReader pixels(m_dib);
    double count = 0;
    double sum = 0;
    double squares = 0;
    for (int y = area->first; y < area->end; ++y) {
        const uint8_t* row = m_dib.Row(y);
        for (int x = area->left; x < area->right; ++x) {
            const RgbQuad color = pixels.At(row, x);
            const double value = RGB(color.red, color.green, color.blue);
            sum += value;
            const double deviation = value - sum / ++count;
            squares += deviation * deviation;
        }
    }
    return std::sqrt(squares / count);
}

double CImage::GetHiddenInkLevel(const RECT& rect, double denseInk) {
    const auto area = BeginPixelWork() ? Clip(rect) : std::nullopt;
    if (!area) return 0;

    const PixelReader pixels(m_dib);
    const int width = area->Width();
    const int height = area->Height();
    std::vector<double> ink;
    try {
        ink.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        Fail(ImageError::OutOfMemory);
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = m_dib.Row(area->first + y);
        for (int x = 0; x < width; ++x) {
            ink[static_cast<size_t>(y) * width + x] = 1 - pixels.At(row, area->left + x).green / 255.0;
        }
    }
    const auto inkAt = [&](int x, int y) { return ink[static_cast<size_t>(y) * width + x]; };
    // Where the blocks around are not dense as well, the ink is a stroke or a speck, which the means show.
    const auto isAmidDenseInk = [&](int x, int y) {
        for (int row = std::max(y - 1, 0); row <= std::min(y + 1, height - 1); ++row) {
            for (int column = std::max(x - 1, 0); column <= std::min(x + 1, width - 1); ++column) {
                if (inkAt(column, row) < denseInk) return false;
            }
        }
        return true;
    };
    // A block that is a share `ink` black deviates by sqrt(ink * (1 - ink)) from its own mean.
    double squares = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isAmidDenseInk(x, y)) squares += inkAt(x, y) * (1 - inkAt(x, y));
        }
    }
    return kWhiteValue * std::sqrt(squares / static_cast<double>(ink.size()));
}

std::optional<RECT> CImage::GetBoundingRect(RgbQuad background) {
    if (!BeginPixelWork()) return {};
    return BoundsOf(m_dib, [background](RgbQuad color) { return color != background; });
}

std::optional<RECT> CImage::GetContentRect(uint32_t threshold) {
    if (!BeginPixelWork()) return {};
    const float scale = static_cast<float>(kContentWidth) / static_cast<float>(GetWidth());
    const int reducedHeight = SaturateToInt(static_cast<float>(GetHeight()) * scale);

    CImage reduced(ReadOnly{m_dib.Bytes()});
    if (!reduced.Threshold(kWholeImage, threshold) ||
        !reduced.Resample(kContentWidth, reducedHeight, ResampleMode::BSpline) || !reduced.Filter(kSmoothingKernel)) {
        Fail(reduced.GetErrorCode());
        return {};
    }
    const auto ink = BoundsOf(reduced.Dib(), [](RgbQuad color) { return color.blue == 0; });
    if (!ink) return {};

    const auto enlarge = [scale](LONG position) { return SaturateToInt(static_cast<float>(position) / scale); };
    return RECT{enlarge(ink->left), enlarge(ink->bottom), enlarge(ink->right), enlarge(ink->top)};
}
