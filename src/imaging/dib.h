// The packed DIB, the one form in which images travel: a bitmap info header, the colour table, then rows padded to
// four bytes, the bottom row first. There is no file header.
//
// Every block that comes from outside (a driver, a module, a file, the pipe) is to be read through a DibView: one
// exists only when the header is sound and everything that it announces lies inside the block. Views own nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/bytes.h"
#include "foundation/global_block.h"
#include "foundation/win32.h"
#include "imaging/color.h"
#include "imaging/image_error.h"

inline constexpr int kDefaultDpi = 96;
inline constexpr int kMaxPaletteSize = 256;

// Both round to the nearest, and take a resolution below 1 as 96 dpi.
int DpiFromPelsPerMeter(int32_t pelsPerMeter);
int32_t PelsPerMeterFromDpi(int dpi);

// The bytes of one padded row.
constexpr int64_t DibStride(int64_t width, int bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// The entries of the colour table that follows this header.
constexpr uint32_t DibColorCount(const BITMAPINFOHEADER& header) {
    if (header.biClrUsed != 0) return header.biClrUsed;
    return header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
}

// Where a header puts the parts of its DIB, in bytes.
struct DibLayout {
    size_t paletteOffset = 0;
    size_t bitsOffset = 0;
    size_t stride = 0;
    size_t size = 0;  // of the whole DIB

    // Empty unless the header is of a known size and describes an uncompressed picture of 1, 4, 8, 16, 24 or 32 bits
    // (bit fields at 16 and 32 only), at least 1 x 1 and below 4 GiB, with at most 256 table entries.
    static std::optional<DibLayout> Of(const BITMAPINFOHEADER& header);
};

// A palette in which every byte is a valid index: entries that the DIB lacks are black.
using ColorTable = std::array<RgbQuad, kMaxPaletteSize>;

class DibView {
public:
    DibView() = default;  // of no picture: 0 x 0

    // Empty when the header is unsound (see DibLayout) or the block is too short. A longer block is fine.
    static std::optional<DibView> Of(ByteView block);

    // A copy of the header, with the true biSizeImage and biClrUsed.
    const BITMAPINFOHEADER& Header() const { return m_header; }
    int Width() const { return m_header.biWidth; }
    int Height() const { return IsTopDown() ? -m_header.biHeight : m_header.biHeight; }
    bool IsTopDown() const { return m_header.biHeight < 0; }
    int BitCount() const { return m_header.biBitCount; }
    bool IsIndexed() const { return BitCount() <= 8; }
    int XDpi() const { return DpiFromPelsPerMeter(m_header.biXPelsPerMeter); }
    int YDpi() const { return DpiFromPelsPerMeter(m_header.biYPelsPerMeter); }
    size_t Stride() const { return m_layout.stride; }

    // The whole DIB, without what the block holds beyond it; and all of its rows.
    ByteView Bytes() const { return {m_data, m_layout.size}; }
    ByteView Bits() const { return Bytes().subspan(m_layout.bitsOffset); }

    // Stored row y, 0 <= y < Height(); and the same counted from the top of the picture.
    const uint8_t* Row(int y) const { return m_data + m_layout.bitsOffset + static_cast<size_t>(y) * Stride(); }
    const uint8_t* RowFromTop(int y) const { return Row(IsTopDown() ? y : Height() - 1 - y); }

    // Empty above 8 bits. It may be shorter than the depth allows: look pixels up in FullPalette().
    std::span<const RgbQuad> Palette() const;
    ColorTable FullPalette() const;
    bool HasGrayPalette() const;

    // Expands `row`, one of this DIB's, to Width() triples of blue, green and red. Alpha is ignored.
    void ExpandToBgr(const uint8_t* row, uint8_t* bgr) const;

protected:
    const uint8_t* m_data = nullptr;
    BITMAPINFOHEADER m_header{};
    DibLayout m_layout;
};

class MutableDibView : public DibView {
public:
    MutableDibView() = default;

    static std::optional<MutableDibView> Of(MutableByteView block);

    MutableByteView Bits() const { return Writable(DibView::Bits()); }
    uint8_t* Row(int y) const { return const_cast<uint8_t*>(DibView::Row(y)); }
    uint8_t* RowFromTop(int y) const { return const_cast<uint8_t*>(DibView::RowFromTop(y)); }
    std::span<RgbQuad> Palette() const { return Writable(DibView::Palette()); }

    // Copies as many entries as both tables hold.
    void SetPalette(std::span<const RgbQuad> entries) const;
    // Even steps from black to white.
    void SetGrayPalette() const;

    // Stores Header() in the block, which so gets the true biSizeImage and biClrUsed.
    void WriteHeader() const;
    // Stores the header with a new resolution.
    void SetResolution(int32_t xPelsPerMeter, int32_t yPelsPerMeter);

private:
    explicit MutableDibView(const DibView& view) : DibView(view) {}

    template <class T>
    static std::span<T> Writable(std::span<const T> items) {
        return {const_cast<T*>(items.data()), items.size()};
    }
};

// The palette index of pixel x in a row of 1, 4 or 8 bits.
inline uint8_t ReadIndex(const uint8_t* row, int x, int bitCount) {
    if (bitCount == 8) return row[x];
    if (bitCount == 4) return row[x >> 1] >> (x & 1 ? 0 : 4) & 0x0F;
    return row[x >> 3] >> (7 - (x & 7)) & 1;
}

inline void WriteIndex(uint8_t* row, int x, int bitCount, uint8_t index) {
    const auto merge = [index](uint8_t& byte, int mask, int shift) {
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (index & mask) << shift);
    };
    if (bitCount == 8) {
        row[x] = index;
    } else if (bitCount == 4) {
        merge(row[x >> 1], 0x0F, x & 1 ? 0 : 4);
    } else {
        merge(row[x >> 3], 1, 7 - (x & 7));
    }
}

// The colour of pixel x in a row of 24 bits.
inline RgbQuad ReadBgr(const uint8_t* row, int x) {
    const uint8_t* pixel = row + size_t{3} * x;
    return {pixel[0], pixel[1], pixel[2]};
}

inline void WriteBgr(uint8_t* row, int x, RgbQuad color) {
    uint8_t* pixel = row + size_t{3} * x;
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
}

struct DibFormat {
    int width = 0;
    int height = 0;
    int bitCount = 24;  // 1, 4, 8, 16, 24 or 32
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
};

// A DIB with its owner, or the reason why there is none. The view stays good when the block is moved out.
struct NewDib {
    GlobalBlock block;
    MutableDibView view;
    ImageError error = ImageError::None;

    static NewDib Failure(ImageError error) { return {{}, {}, error}; }
    explicit operator bool() const { return error == ImageError::None; }
};

enum class DibPixels {
    Zeroed,
    Unset,  // for callers that write every pixel; the padding is zeroed all the same
};

// No image that is made here, from a size that someone asked for, may take more: header, colour table and rows.
inline constexpr uint64_t kMaxDibBytes = uint64_t{1} << 30;

// Whether a DIB that AllocateDib would make of that size and depth stays within kMaxDibBytes. Every operation that
// makes an image of a requested size asks this before it allocates anything, itself or for its helpers.
bool IsDibSizeAllowed(int64_t width, int64_t height, int bitCount);

// A bottom-up DIB with a 40-byte header and a full, black colour table.
// Fails with NoImage (a side below 1), BadArgument (the depth, or a size that IsDibSizeAllowed refuses) or
// OutOfMemory.
NewDib AllocateDib(const DibFormat& format, DibPixels pixels = DibPixels::Zeroed);

// A byte copy. Fails with OutOfMemory.
NewDib CloneDib(const DibView& dib);

// What is to take the place of a DIB that enters the program.
struct NormalizedDib {
    GlobalBlock flattened;  // for 32 bits, the picture composited onto white, in 24; otherwise the DIB stays as it is
    ImageError error = ImageError::None;  // InvalidDib or OutOfMemory
};
NormalizedDib NormalizeDib(ByteView block);
