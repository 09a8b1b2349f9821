/*
 * Decodes BMP files into newly allocated rasters and writes rasters as BMP files. DecodeBmp
 * refuses codings it does not know and checks the sizes, and only then allocates the image and
 * fills its palette and pixels. Run-length data goes through ReadRuns, the rest through ReadRows,
 * which converts 16 and 32 bits to 24 and copies other depths as they are. Field throws at the end
 * of the data, while ReadRows relies on the size check made before it.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "raster/coders.h"

namespace {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr uint32_t kAlphaBitFields = 6;     // as BI_BITFIELDS, with a fourth mask
constexpr size_t kInfoOffset = sizeof(BITMAPFILEHEADER);
// 14 + 40 = 54: the masks follow a header of 40 bytes, and in the longer versions they are fields
// at the same place.
constexpr size_t kMasksOffset = kInfoOffset + sizeof(BITMAPINFOHEADER);
constexpr uint32_t kSmallestHeaderWithAlphaMask = 56;
constexpr double kInchesPerMeter = 1 / 0.0254;

template <PlainData T>
T Field(ByteView file, size_t offset) {
    const auto value = ValueAt<T>(file, offset);
    if (!value) throw RasterError("the BMP file is truncated");
    return *value;
}

// The header of any version, as far as BITMAPINFOHEADER goes. biSize stays that of the file.
BITMAPINFOHEADER ReadHeader(ByteView file) {
    const auto size = Field<uint32_t>(file, kInfoOffset);
    if (size >= sizeof(BITMAPINFOHEADER)) return Field<BITMAPINFOHEADER>(file, kInfoOffset);
    if (size != sizeof(BITMAPCOREHEADER)) throw RasterError("unknown BMP header");
    const auto core = Field<BITMAPCOREHEADER>(file, kInfoOffset);
    return {size, core.bcWidth, core.bcHeight, core.bcPlanes, core.bcBitCount};
}

void ReadPalette(ByteView file, const BITMAPINFOHEADER& header, size_t bitsOffset, std::span<RgbQuad> palette) {
    const size_t entrySize = header.biSize == sizeof(BITMAPCOREHEADER) ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
    const size_t start = kInfoOffset + header.biSize;
    // DecodeBmp has checked that bitsOffset is not before start. The space up to the pixels limits
    // the count: in an 8-bit file with a header of 40 bytes and pixels at 118, (118 - 54) / 4
    // leaves 16 colours, and the rest of the palette turns black.
    const size_t count = std::min<size_t>(DibColorCount(header), (bitsOffset - start) / entrySize);
    if (count == 0) return;  // a file without a palette is grey
    for (size_t index = 0; index < palette.size(); ++index) {
        const auto entry = index < count ? Field<RGBTRIPLE>(file, start + index * entrySize) : RGBTRIPLE{};
        palette[index] = {entry.rgbtBlue, entry.rgbtGreen, entry.rgbtRed};
    }
}

// Where the channels lie in a pixel of 16 or 32 bits.
struct ChannelMasks {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    uint32_t alpha = 0;
};

ChannelMasks ReadMasks(ByteView file, const BITMAPINFOHEADER& header) {
    if (header.biCompression == BI_RGB) {
        return header.biBitCount == 16 ? ChannelMasks{0x7C00, 0x03E0, 0x001F} : ChannelMasks{0xFF0000, 0xFF00, 0xFF};
    }
    // After a header of 40 bytes, plain BI_BITFIELDS has three masks, and what follows them is no
    // mask.
    const bool hasAlpha = header.biCompression == kAlphaBitFields || header.biSize >= kSmallestHeaderWithAlphaMask;
    const auto mask = [&](size_t index) { return Field<uint32_t>(file, kMasksOffset + index * sizeof(uint32_t)); };
    return {mask(0), mask(1), mask(2), hasAlpha ? mask(3) : 0};
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // An empty mask would give a shift of 32, which is undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint64_t full = mask >> shift;
    const uint64_t value = (pixel & mask) >> shift;
    // Scales to 0 ... 255 with rounding: of five bits, 16 becomes (16 * 255 + 15) / 31 = 132. The
    // 64 bits leave room for a mask as wide as the pixel.
    return static_cast<uint8_t>(full == 255 ? value : (value * 255 + full / 2) / full);
}

void UnpackRow(const uint8_t* from, size_t pixelSize, const ChannelMasks& masks, uint8_t* to, int width) {
    for (int x = 0; x < width; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, from + x * pixelSize, pixelSize);
        const RgbQuad color{Channel(pixel, masks.blue), Channel(pixel, masks.green), Channel(pixel, masks.red)};
        WriteBgr(to, x, masks.alpha ? OverWhite(color, Channel(pixel, masks.alpha)) : color);
    }
}

void ReadRows(ByteView file, const BITMAPINFOHEADER& header, ByteView bits, const MutableDibView& image) {
    const size_t stride = DibStride(header.biWidth, header.biBitCount);
    // DecodeBmp gives the image 24 bits for a file of 16 or 32, so a difference in depth marks
    // those.
    const bool masked = header.biBitCount != image.BitCount();
    const ChannelMasks masks = masked ? ReadMasks(file, header) : ChannelMasks{};
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = header.biHeight < 0 ? image.RowFromTop(y) : image.Row(y);
        if (masked) {
            UnpackRow(&bits[y * stride], header.biBitCount / 8, masks, row, image.Width());
        } else {
            // Not the whole stride, as the last row may end without its padding.
            std::memcpy(row, &bits[y * stride], PackedRowSize(image));
        }
    }
}

// RLE4 and RLE8: pairs of a count and a value, where a count of 0 makes the value an escape.
void ReadRuns(ByteView codes, const MutableDibView& image) {
    enum Escape : uint8_t { EndOfLine, EndOfBitmap, Delta };
    const int bitCount = image.BitCount();
    size_t position = 0;
    // Both may pass the image's edges: put drops pixels beyond the right one, and the loop ends
    // above the top row.
    int64_t x = 0;
    int64_t y = 0;
    const auto next = [&] { return Field<uint8_t>(codes, position++); };
    // Writes the first `count` pixels that a byte holds when it is repeated.
    const auto put = [&](uint8_t byte, int count) {
        for (int i = 0; i < count && x < image.Width(); ++i, ++x) {
            // In RLE4 the two halves of the byte take turns: count 3 with 0x1A gives 1, 10, 1.
            const uint8_t index = ReadIndex(&byte, bitCount == 4 ? i % 2 : 0, bitCount);
            WriteIndex(image.Row(static_cast<int>(y)), static_cast<int>(x), bitCount, index);
        }
    };

    // Pixels that a delta or an early end skips keep index 0.
    std::ranges::fill(image.Bits(), 0);
    while (y < image.Height()) {
        const uint8_t count = next();
        const uint8_t value = next();
        if (count != 0) {
            put(value, count);
        } else if (value == EndOfBitmap) {
            return;
        } else if (value == EndOfLine) {
            x = 0;
            ++y;
        } else if (value == Delta) {
            x += next();
            y += next();
        } else {
            const int pixelsPerByte = 8 / bitCount;
            for (int left = value; left > 0; left -= pixelsPerByte) {
                put(next(), std::min(left, pixelsPerByte));
            }
            // Literal pixels are padded to an even number of bytes: five of RLE4 take three bytes
            // and one of padding.
            position += position % 2;
        }
    }
}

}  // namespace

NewDib DecodeBmp(ByteView file) {
    const BITMAPINFOHEADER header = ReadHeader(file);
    const size_t bitsOffset = Field<BITMAPFILEHEADER>(file, 0).bfOffBits;
    if (bitsOffset < kInfoOffset + header.biSize || bitsOffset > file.size()) throw RasterError("damaged BMP header");
    const ByteView bits = file.subspan(bitsOffset);

    const int bitCount = header.biBitCount;
    const uint32_t coding = header.biCompression;
    const bool masked = bitCount == 16 || bitCount == 32;
    const bool runLength = (coding == BI_RLE8 && bitCount == 8) || (coding == BI_RLE4 && bitCount == 4);
    const bool plain = coding == BI_RGB || (masked && (coding == BI_BITFIELDS || coding == kAlphaBitFields));
    if (!plain && !runLength) throw RasterError("unsupported BMP compression");

    // Widened before abs, since the smallest 32-bit value has no positive counterpart in 32 bits.
    const int64_t height = std::abs(int64_t{header.biHeight});
    CheckRasterSize(header.biWidth, height, bitCount);
    // Some writers leave out the padding of the last row.
    const int64_t lastRowSize = (int64_t{header.biWidth} * bitCount + 7) / 8;
    // Two rows of three 24-bit pixels need 12 + 9 = 21 bytes. The size of run-length data is not
    // known in advance; ReadRuns throws when it ends too soon.
    if (plain && std::ssize(bits) < DibStride(header.biWidth, bitCount) * (height - 1) + lastRowSize) {
        throw RasterError("the BMP file is truncated");
    }

    NewDib image = AllocateRaster(header.biWidth, height, masked ? 24 : bitCount,
                                  {header.biXPelsPerMeter / kInchesPerMeter, header.biYPelsPerMeter / kInchesPerMeter});
    ReadPalette(file, header, bitsOffset, image.view.Palette());
    if (runLength) {
        ReadRuns(bits, image.view);
    } else {
        ReadRows(file, header, bits, image.view);
    }
    return image;
}

ByteVector EncodeBmp(const DibView& image) {
    const ByteView dib = image.Bytes();
    BITMAPFILEHEADER header{};
    header.bfType = kBmpSignature;
    header.bfSize = static_cast<DWORD>(sizeof header + dib.size());
    // The pixels end the file, so their offset is what remains: for 2 x 2 pixels of 24 bits, 70 -
    // 16 = 54.
    header.bfOffBits = static_cast<DWORD>(header.bfSize - image.Bits().size());

    ByteVector file(sizeof header + dib.size());
    std::copy_n(dib.data(), dib.size(), std::ranges::copy(BytesOf(header), file.begin()).out);
    return file;
}
