/*
 * Checks, allocates and reads the DIBs that the coders work on. The two size checks come before
 * allocation and turn bad dimensions into exceptions, and AllocateRaster supplies a grey ramp that
 * decoders may keep or overwrite. The row readers convert one row at a time into the caller's
 * buffer, and the palette tests tell encoders when indexes can stand for grey levels.
 */
#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kMaxBufferPixels = 1ll << 30;
constexpr double kMaxDpi = 1'000'000;
constexpr double kMetersPerInch = 0.0254;

int32_t ToPelsPerMeter(double dpi) {
    // The range is negated as a whole so that NaN fails it too. 300 dpi gives 11811, and the upper
    // limit gives about 39 million, which fits 32 bits.
    if (!(dpi >= 1 && dpi <= kMaxDpi)) return PelsPerMeterFromDpi(kDefaultDpi);
    return static_cast<int32_t>(std::lround(dpi / kMetersPerInch));
}

}  // namespace

DibView ViewRaster(const void* dib, uint64_t size) {
    const auto view = dib ? DibView::Of(BytesAt(dib, size)) : std::nullopt;
    if (!view) throw RasterError("not a valid DIB");
    return *view;
}

void CheckRasterSize(int64_t width, int64_t height, int bitCount) {
    if (width < 1 || height < 1) throw RasterError("the image is empty");
    // Trying a single pixel first tells a wrong depth from an excessive size, which throws a
    // different exception.
    if (!IsDibSizeAllowed(1, 1, bitCount)) throw RasterError("no DIB has that depth");
    if (!IsDibSizeAllowed(width, height, bitCount)) throw RasterTooLarge();
}

void CheckBufferSize(int64_t width, int64_t height, int bitsPerPixel) {
    if (width < 1 || height < 1) throw RasterError("the image is empty");
    // Dividing avoids a product that could overflow, and bounds the pixels before the stride is
    // multiplied by the height. A square of 40000 fails at once, as 2^30 / 40000 is 26843.
    if (width > kMaxBufferPixels / height || DibStride(width, bitsPerPixel) * height > kMaxRasterBytes) {
        throw RasterTooLarge();
    }
}

NewDib AllocateRaster(int64_t width, int64_t height, int bitCount, RasterResolution resolution) {
    CheckRasterSize(width, height, bitCount);
    const DibFormat format{static_cast<int>(width), static_cast<int>(height), bitCount, ToPelsPerMeter(resolution.x),
                           ToPelsPerMeter(resolution.y)};
    // Below 8 bits several pixels share a byte, so callers that set them one by one start from
    // known bits.
    NewDib image = AllocateDib(format, bitCount < 8 ? DibPixels::Zeroed : DibPixels::Unset);
    if (image.error == ImageError::OutOfMemory) throw std::bad_alloc();
    if (!image) throw RasterError("no DIB has that depth");
    image.view.SetGrayPalette();
    return image;
}

bool HasGrayRamp(const DibView& image) {
    const auto palette = image.Palette();
    if (!image.IsIndexed() || palette.size() != size_t{1} << image.BitCount()) return false;
    // The step is 255 for 1 bit, 17 for 4 bits and 1 for 8 bits, so entry 3 of 16 must be 51. A
    // shortened palette has already failed.
    const size_t step = 255 / (palette.size() - 1);
    for (size_t index = 0; index < palette.size(); ++index) {
        if (!palette[index].IsGray() || palette[index].red != index * step) return false;
    }
    return true;
}

bool IsBlackAndWhite(const DibView& image) {
    if (image.BitCount() != 1 || !image.HasGrayPalette()) return false;
    const ColorTable palette = image.FullPalette();
    return std::abs(palette[0].red - palette[1].red) == 255;
}

void ReadGrayRow(const DibView& image, int y, uint8_t* out) {
    const uint8_t* row = image.RowFromTop(y);
    const int width = image.Width();
    if (image.IsIndexed()) {
        std::array<uint8_t, kMaxPaletteSize> levels;
        std::ranges::transform(image.FullPalette(), levels.begin(), GrayLevel);
        const int bitCount = image.BitCount();
        for (int x = 0; x < width; ++x) {
            out[x] = levels[ReadIndex(row, x, bitCount)];
        }
        return;
    }
    ByteVector bgr(size_t{3} * width);
    image.ExpandToBgr(row, bgr.data());
    for (int x = 0; x < width; ++x) {
        out[x] = GrayLevel(ReadBgr(bgr.data(), x));
    }
}

void ReadRgbRow(const DibView& image, int y, uint8_t* out) {
    image.ExpandToBgr(image.RowFromTop(y), out);
    SwapRedAndBlue(out, out, image.Width());
}

void ReadInkRow(const DibView& image, int y, uint8_t* out) {
    const auto palette = image.Palette();
    const uint8_t levelOfSetBits = palette.size() > 1 ? GrayLevel(palette[1]) : 0;
    // With black at index 0 and white at 1, black pixels are clear bits, so the row is inverted:
    // 0xF0 becomes 0x0F. Whole bytes are inverted, including unused bits after the last pixel.
    const uint8_t flip = GrayLevel(palette[0]) < levelOfSetBits ? 0xFF : 0;
    const uint8_t* row = image.RowFromTop(y);
    std::transform(row, row + PackedRowSize(image), out, [flip](uint8_t bits) { return bits ^ flip; });
}

void SwapRedAndBlue(const uint8_t* from, uint8_t* to, size_t pixelCount) {
    for (; pixelCount != 0; --pixelCount, from += 3, to += 3) {
        const uint8_t first = from[0];
        to[0] = from[2];
        to[1] = from[1];
        to[2] = first;
    }
}
