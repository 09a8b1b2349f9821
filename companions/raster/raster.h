// Images inside the add-on modules: the DIB types of imaging/dib.h, with failures as exceptions (see barrier.h).
#pragma once

#include <stdexcept>
#include <vector>

#include "imaging/dib.h"

using ByteVector = std::vector<uint8_t>;

// An image, or a coded form of one, that is malformed, unsupported or too large.
class RasterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One that may well be sound, but is larger than a DIB, or a working buffer, may be. Callers that tell the two apart
// catch this one first.
class RasterTooLarge : public RasterError {
public:
    RasterTooLarge() : RasterError("the image is too large") {}
};

// Room for an A3 page in colour at 1200 dpi.
inline constexpr int64_t kMaxRasterBytes = kMaxDibBytes;

// Dots per inch. Values that no device could have (zero, negative, not a number) mean 96.
struct RasterResolution {
    double x = 0;
    double y = 0;
};

// The checked view of a DIB that an entry was given.
DibView ViewRaster(const void* dib, uint64_t size);

// Throws unless AllocateRaster can make a DIB of that size and depth: when it would be empty, has a depth that no DIB
// has, or is larger than IsDibSizeAllowed lets a DIB be.
void CheckRasterSize(int64_t width, int64_t height, int bitCount);
// Throws when a working buffer of so many bits a pixel, rows padded as a DIB's, would be empty or take more than
// kMaxRasterBytes.
void CheckBufferSize(int64_t width, int64_t height, int bitsPerPixel);

// A bottom-up image whose palette, if the depth has one, runs from black to white. Its pixels are the caller's to
// write: above 4 bits they start undefined, so that a file that merely claims to be large touches no memory.
NewDib AllocateRaster(int64_t width, int64_t height, int bitCount, RasterResolution resolution = {});

// Whether the image is indexed and every index is its own grey level, from black to white.
bool HasGrayRamp(const DibView& image);
// One bit a pixel, pure black and pure white in either order.
bool IsBlackAndWhite(const DibView& image);

// The bytes of a row without its padding.
inline size_t PackedRowSize(const DibView& image) {
    return (static_cast<size_t>(image.Width()) * image.BitCount() + 7) / 8;
}

// Row `y`, counted from the top, as one grey byte, or as red, green and blue bytes, for each pixel.
void ReadGrayRow(const DibView& image, int y, uint8_t* out);
void ReadRgbRow(const DibView& image, int y, uint8_t* out);
// Row `y` of a 1-bit image, with a set bit for the darker of its two colours.
void ReadInkRow(const DibView& image, int y, uint8_t* out);

// Turns three-byte pixels from RGB into BGR or back. `from` and `to` may be the same row.
void SwapRedAndBlue(const uint8_t* from, uint8_t* to, size_t pixelCount);

// The colour of so much of each ink, without a colour profile.
constexpr RgbQuad FromCmyk(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black) {
    const auto channel = [black](uint8_t ink) {
        return static_cast<uint8_t>(((255 - ink) * (255 - black) + 127) / 255);
    };
    return {channel(yellow), channel(magenta), channel(cyan)};
}
