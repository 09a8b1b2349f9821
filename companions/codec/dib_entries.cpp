/*
 * Converts raw pixels and DIBs between bit depths, describes a DIB and saves it as BMP, JPEG or
 * PNG. Both conversions first build a 24-bit image, which ToDepth turns into the wanted depth and
 * HandOut copies into memory from the caller's allocator. The saving entries encode the DIB and
 * pass the result to an output callback. Each entry does its work inside RunGuarded with an error
 * code of its own.
 */
#include <algorithm>
#include <new>

#include "entry_support.h"
#include "imaging/image.h"
#include "raster/coders.h"

namespace {

constexpr size_t kRgbaPixelSize = 4;

RasterResolution ResolutionOf(const DibView& image) {
    return {static_cast<double>(image.XDpi()), static_cast<double>(image.YDpi())};
}

NewDib ToTrueColor(const DibView& image) {
    NewDib result = AllocateRaster(image.Width(), image.Height(), 24, ResolutionOf(image));
    // Rows are matched by their place from the top, because the source may be stored in either
    // direction.
    for (int y = 0; y < image.Height(); ++y) {
        image.ExpandToBgr(image.RowFromTop(y), result.view.RowFromTop(y));
    }
    return result;
}

NewDib FromRgba(ByteView pixels, uint32_t width, uint32_t height, RasterResolution resolution) {
    // The dimensions are checked before they are multiplied and before anything is allocated. A
    // buffer longer than needed is accepted, and a shorter one is refused.
    CheckRasterSize(width, height, 24);
    RequireArgument(pixels.size() >= kRgbaPixelSize * width * height);
    NewDib image = AllocateRaster(width, height, 24, resolution);
    const uint8_t* rgba = pixels.data();
    for (int y = 0; y < image.view.Height(); ++y) {
        uint8_t* row = image.view.RowFromTop(y);
        for (int x = 0; x < image.view.Width(); ++x, rgba += kRgbaPixelSize) {
            // The source has red first and RgbQuad has blue first, hence the reversed indices. A
            // 24-bit result has no room for alpha, so the pixel is blended here.
            WriteBgr(row, x, OverWhite(RgbQuad{rgba[2], rgba[1], rgba[0]}, rgba[3]));
        }
    }
    return image;
}

// The rest of these take a 24-bit image.

bool IsAllGray(const DibView& image) {
    // One coloured pixel settles the answer. The order of the rows does not matter for it.
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (!ReadBgr(image.Row(y), x).IsGray()) return false;
        }
    }
    return true;
}

// To the nearest of the grey levels that the depth has.
GlobalBlock ToGrayLevels(const DibView& image, int bitCount) {
    // Both images come from AllocateRaster, so the same stored row is the same line of the picture
    // in each.
    NewDib result = AllocateRaster(image.Width(), image.Height(), bitCount, ResolutionOf(image));
    // Adding 127 rounds to the nearest level. At 4 bits the highest level is 15, and gray 100
    // gives (1500 + 127) / 255 = 6, where plain division would give 5. At 1 bit, 127 becomes 0 and
    // 128 becomes 1.
    const int highest = (1 << bitCount) - 1;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const int level = GrayLevel(ReadBgr(image.Row(y), x));
            WriteIndex(result.view.Row(y), x, bitCount, static_cast<uint8_t>((level * highest + 127) / 255));
        }
    }
    return std::move(result.block);
}

GlobalBlock ToOpaqueBgra(const DibView& image) {
    NewDib result = AllocateRaster(image.Width(), image.Height(), 32, ResolutionOf(image));
    for (int y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<RgbQuad*>(result.view.Row(y));
        for (int x = 0; x < image.Width(); ++x) {
            row[x] = ReadBgr(image.Row(y), x);
            // The fourth byte serves as alpha here, and 255 makes the pixel opaque.
            row[x].reserved = 255;
        }
    }
    return std::move(result.block);
}

// Takes the image by value, so that 24 bits can hand over the block without a copy. Depths other
// than 1, 4, 8, 24 and 32 are refused.
GlobalBlock ToDepth(NewDib trueColor, uint32_t bitDepth) {
    if (bitDepth == 24) return std::move(trueColor.block);
    if (bitDepth == 32) return ToOpaqueBgra(trueColor.view);
    RequireArgument(bitDepth == 1 || bitDepth == 4 || bitDepth == 8);
    const auto bitCount = static_cast<int>(bitDepth);
    // One bit always means black and white by brightness. At 4 and 8 bits a picture without colour
    // gets evenly spaced grays, and only a coloured one goes on to have its colours quantized.
    if (bitCount == 1 || IsAllGray(trueColor.view)) return ToGrayLevels(trueColor.view, bitCount);

    // The block moves into the CImage, so `trueColor` must not be used from here on.
    CImage image(std::move(trueColor.block));
    if (!image.ChangeBitDepth(bitCount, /*quantize=*/true)) throw std::bad_alloc();
    return image.Detach();
}

// The allocator stores its pointer in `out`, and the copy goes there. The memory comes from the
// caller's own allocator, while our block is freed as usual.
void HandOut(const GlobalBlock& dib, ModuleAllocator allocate, void** out, uint64_t* outSize) {
    RequireArgument(allocate && out && outSize);
    ObeyCallback(allocate(out, dib.size()));
    std::copy_n(dib.data(), dib.size(), static_cast<uint8_t*>(*out));
    *outSize = dib.size();
}

}  // namespace

int32_t RGBAtoDIB(const void* pixels, uint64_t size, ModuleAllocator allocate, void** dib, uint64_t* dibSize,
                  uint32_t width, uint32_t height, uint32_t bitDepth, uint32_t xDpi, uint32_t yDpi, uint32_t rowPadding,
                  uint32_t topRowFirst, uint32_t redFirst) {
    return RunGuarded({}, QVIMG_DECODE_FAILED, [&] {
        // Just one layout is accepted: rows without padding, the top row first and red first.
        RequireArgument(!rowPadding && topRowFirst && redFirst);
        const RasterResolution resolution{static_cast<double>(xDpi), static_cast<double>(yDpi)};
        NewDib image = FromRgba(ArgumentBytes(pixels, size), width, height, resolution);
        HandOut(ToDepth(std::move(image), bitDepth), allocate, dib, dibSize);
    });
}

int32_t DIBChangeBitDepth(const void* dib, uint64_t size, ModuleAllocator allocate, void** newDib, uint64_t* newSize,
                          uint32_t bitDepth, uint32_t) {
    return RunGuarded({}, QVIMG_INVALID_DIB, [&] {
        // Every source passes through 24 bits, even one that has the wanted depth already, so the
        // result is always a new image.
        HandOut(ToDepth(ToTrueColor(ArgumentDib(dib, size)), bitDepth), allocate, newDib, newSize);
    });
}

int32_t QVIMG_GetDIBMetaData(const void* dib, uint32_t* width, uint32_t* height, uint32_t* bitDepth,
                             uint8_t* hasPalette, uint8_t* isTopDown, uint32_t* isGrey, void* logContext,
                             ModuleLogCallback log, uint32_t* lastError) {
    return RunGuarded({log, logContext, lastError}, QVIMG_INVALID_DIB, [&] {
        RequireArgument(dib && width && height && bitDepth && hasPalette && isTopDown && isGrey);
        // The caller passes no size, so it is worked out from the header. A header that yields no
        // layout counts as size 0.
        const auto layout = DibLayout::Of(*static_cast<const BITMAPINFOHEADER*>(dib));
        const DibView image = ArgumentDib(dib, layout ? layout->size : 0);
        *width = image.Width();
        *height = image.Height();
        *bitDepth = image.BitCount();
        *hasPalette = image.IsIndexed();
        *isTopDown = image.IsTopDown();
        *isGrey = image.BitCount() == 8 && image.HasGrayPalette();
    });
}

int32_t QVIMG_SaveDIBToBmp(const void* dib, uint64_t size, void* sink, QVIMG_OutputCallback output,
                           ModuleLogCallback log, uint32_t* lastError) {
    return RunGuarded({log, nullptr, lastError}, QVIMG_INVALID_DIB,
                      [&] { Deliver(EncodeBmp(ArgumentDib(dib, size)), sink, output); });
}

int32_t QVIMG_SaveDIBToJpeg(const void* dib, uint64_t size, uint32_t quality, uint32_t, void* sink,
                            QVIMG_OutputCallback output, ModuleLogCallback log, uint32_t* lastError) {
    return RunGuarded({log, nullptr, lastError}, QVIMG_JPEG_FAILED, [&] {
        // The limit is applied while the value is still unsigned, so a huge number becomes 100 and
        // not a negative int.
        Deliver(EncodeJpeg(ArgumentDib(dib, size), static_cast<int>(std::min(quality, 100u))), sink, output);
    });
}

int32_t QVIMG_SaveDIBToPng(const void* dib, uint64_t size, int32_t level, double, void* sink,
                           QVIMG_OutputCallback output, ModuleLogCallback log, uint32_t* lastError) {
    return RunGuarded({log, nullptr, lastError}, QVIMG_PNG_FAILED,
                      [&] { Deliver(EncodePng(ArgumentDib(dib, size), level), sink, output); });
}
