/*
 * Checks, reads, makes and converts packed DIBs. DibLayout::Of turns a header into offsets and
 * sizes, or refuses it; DibView::Of then compares the total with the block, and the accessors for
 * rows and palettes rely on that without checking again. AllocateDib and CloneDib fill a block
 * first and then obtain their view through the same checks. NormalizeDib builds on both halves to
 * replace a 32-bit picture by a flat one.
 */
#include "imaging/dib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr uint64_t kSizeLimit = 0xFFFFFFFF;
constexpr size_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);

// The bit fields always lie right behind the first 40 bytes: the later header versions took them in.
struct ChannelMasks {
    // The order is that of the masks in the DIB, because all three are copied in one piece.
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};
constexpr ChannelMasks kDefault16BitMasks{0x7C00, 0x03E0, 0x001F};

// The sizes are 40, 52, 56, 108 and 124 bytes.
bool IsKnownHeaderSize(uint32_t size) {
    constexpr size_t kWithMasks = kInfoHeaderSize + sizeof(ChannelMasks);
    constexpr size_t kWithAlphaMask = kWithMasks + sizeof(uint32_t);
    return size == kInfoHeaderSize || size == kWithMasks || size == kWithAlphaMask || size == sizeof(BITMAPV4HEADER) ||
           size == sizeof(BITMAPV5HEADER);
}

bool IsKnownDepth(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

bool IsUncompressed(const BITMAPINFOHEADER& header) {
    if (header.biCompression == BI_BITFIELDS) return header.biBitCount == 16 || header.biBitCount == 32;
    return header.biCompression == BI_RGB;
}

// Stored resolutions depend on this very rounding, through single precision.
int32_t RoundResolution(double value) {
    // The half added here makes the later cut to an integer round to the nearest: 96 dpi is
    // 3779.53 pels per metre, which becomes 3780.
    const double narrowed = static_cast<float>(value + 0.5);
    // The limit is applied as a double, which holds it exactly; converting a larger value to
    // int32_t would be undefined.
    return static_cast<int32_t>(std::min<double>(narrowed, std::numeric_limits<int32_t>::max()));
}

// Moves a bit field to the top of a byte.
uint8_t ExtractChannel(uint32_t pixel, uint32_t mask) {
    // The top bit of the mask ends up as bit 7. A full green of 0x03E0 is 992, and 992 * 256 /
    // 1024 gives 248, not 255. The 64 bits keep the shift from losing the top of a 32-bit mask,
    // and an empty mask gives 0.
    return static_cast<uint8_t>(uint64_t{pixel & mask} << 8 >> std::bit_width(mask));
}

void Expand16BitRow(const DibView& dib, const uint8_t* row, uint8_t* bgr) {
    ChannelMasks masks = kDefault16BitMasks;
    // These bytes lie inside the DIB for each accepted header: a 40-byte one has the masks counted
    // into its layout, and the longer ones contain them.
    if (dib.Header().biCompression == BI_BITFIELDS) std::memcpy(&masks, &dib.Bytes()[kInfoHeaderSize], sizeof masks);
    for (int x = 0; x < dib.Width(); ++x, row += 2) {
        const uint32_t pixel = row[0] | row[1] << 8;
        WriteBgr(bgr, x,
                 {ExtractChannel(pixel, masks.blue & 0xFFFF), ExtractChannel(pixel, masks.green & 0xFFFF),
                  ExtractChannel(pixel, masks.red & 0xFFFF)});
    }
}

void CompositeOntoWhite(const uint8_t* bgra, uint8_t* bgr, int width) {
    for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
        const unsigned alpha = bgra[3];
        for (int channel = 0; channel < 3; ++channel) {
            // The colour is taken as not yet multiplied by alpha. Alpha 128 over a value of 100
            // gives (12800 + 32385) / 255 = 177, and alpha 0 gives white whatever the colour.
            bgr[channel] = static_cast<uint8_t>((alpha * bgra[channel] + (255 - alpha) * 255) / 255);
        }
    }
}

}  // namespace

int DpiFromPelsPerMeter(int32_t pelsPerMeter) {
    return pelsPerMeter < 1 ? kDefaultDpi : RoundResolution(pelsPerMeter * 254.0 / 10000);
}

int32_t PelsPerMeterFromDpi(int dpi) {
    return RoundResolution((dpi < 1 ? kDefaultDpi : dpi) * 10000.0 / 254);
}

std::optional<DibLayout> DibLayout::Of(const BITMAPINFOHEADER& header) {
    if (!IsKnownHeaderSize(header.biSize) || !IsKnownDepth(header.biBitCount) || !IsUncompressed(header)) return {};
    // The count of colours is limited before it enters any offset, as biClrUsed can hold any
    // 32-bit number.
    if (header.biWidth < 1 || header.biHeight == 0 || DibColorCount(header) > kMaxPaletteSize) return {};

    const uint64_t stride = DibStride(header.biWidth, header.biBitCount);
    // Widened first, since the lowest int32_t has no positive counterpart. Such a height never
    // passes: 2^31 rows of at least 4 bytes exceed the limit, so Height() can negate what is left.
    const uint64_t rows = std::abs(int64_t{header.biHeight});
    // With the stride below 2^32 and at most 2^31 rows, the product below cannot wrap round in 64
    // bits.
    if (stride >= kSizeLimit) return {};

    const bool masksFollow = header.biCompression == BI_BITFIELDS && header.biSize == kInfoHeaderSize;
    const size_t paletteOffset = header.biSize + (masksFollow ? sizeof(ChannelMasks) : 0);
    // For 8 bits, 10 x 2 pixels and a full table, the rows start at 40 + 1024 = 1064 and take 2 *
    // 12 bytes, 1088 in all.
    const size_t bitsOffset = paletteOffset + DibColorCount(header) * sizeof(RgbQuad);
    const uint64_t size = bitsOffset + stride * rows;
    if (size >= kSizeLimit) return {};
    return DibLayout{paletteOffset, bitsOffset, static_cast<size_t>(stride), static_cast<size_t>(size)};
}

std::optional<DibView> DibView::Of(ByteView block) {
    if (block.size() < kInfoHeaderSize) return {};
    DibView view;
    std::memcpy(&view.m_header, block.data(), kInfoHeaderSize);
    const auto layout = DibLayout::Of(view.m_header);
    if (!layout || layout->size > block.size()) return {};

    view.m_data = block.data();
    view.m_layout = *layout;
    // Only the view's copy is corrected; the block keeps its own values until WriteHeader. Bits()
    // needs the data pointer and the layout, so those are set first.
    view.m_header.biSizeImage = static_cast<DWORD>(view.Bits().size());
    view.m_header.biClrUsed = DibColorCount(view.m_header);
    return view;
}

std::span<const RgbQuad> DibView::Palette() const {
    if (!IsIndexed()) return {};
    // A table may announce more entries than an index can reach: 256 at 1 bit a pixel yields 2.
    const size_t reachable = std::min<size_t>(m_header.biClrUsed, size_t{1} << BitCount());
    return {reinterpret_cast<const RgbQuad*>(m_data + m_layout.paletteOffset), reachable};
}

ColorTable DibView::FullPalette() const {
    ColorTable table{};
    std::ranges::copy(Palette(), table.begin());
    return table;
}

bool DibView::HasGrayPalette() const {
    // The test for an empty palette is needed because all_of is true of an empty range, which
    // would make a 24-bit picture gray.
    return !Palette().empty() && std::ranges::all_of(Palette(), &RgbQuad::IsGray);
}

void DibView::ExpandToBgr(const uint8_t* row, uint8_t* bgr) const {
    const int width = Width();
    const int bitCount = BitCount();
    if (IsIndexed()) {
        const auto palette = Palette();
        for (int x = 0; x < width; ++x) {
            const size_t index = ReadIndex(row, x, bitCount);
            // An index beyond a short table reads as black, just as in FullPalette().
            WriteBgr(bgr, x, index < palette.size() ? palette[index] : kBlack);
        }
    } else if (bitCount == 16) {
        Expand16BitRow(*this, row, bgr);
    } else if (bitCount == 24) {
        std::memcpy(bgr, row, size_t{3} * width);
    } else {
        for (int x = 0; x < width; ++x, row += 4) {
            WriteBgr(bgr, x, {row[0], row[1], row[2]});
        }
    }
}

std::optional<MutableDibView> MutableDibView::Of(MutableByteView block) {
    const auto view = DibView::Of(block);
    if (!view) return {};
    return MutableDibView(*view);
}

void MutableDibView::SetPalette(std::span<const RgbQuad> entries) const {
    const auto palette = Palette();
    // Entries that the given table lacks keep their former colour.
    std::copy_n(entries.begin(), std::min(entries.size(), palette.size()), palette.begin());
}

void MutableDibView::SetGrayPalette() const {
    const auto palette = Palette();
    // 2 entries give a step of 255, 16 give 17 and 256 give 1. A single entry is black, and must
    // not lead to a division by zero.
    const size_t step = palette.size() < 2 ? 0 : 255 / (palette.size() - 1);
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = RgbQuad::Gray(static_cast<uint8_t>(step * i));
    }
}

void MutableDibView::WriteHeader() const {
    // Covers the first 40 bytes only, so the rest of a longer header stays as it was.
    std::memcpy(Writable(Bytes()).data(), &m_header, kInfoHeaderSize);
}

void MutableDibView::SetResolution(int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
    m_header.biXPelsPerMeter = xPelsPerMeter;
    m_header.biYPelsPerMeter = yPelsPerMeter;
    WriteHeader();
}

bool IsDibSizeAllowed(int64_t width, int64_t height, int bitCount) {
    if (width < 1 || height < 1 || !IsKnownDepth(bitCount)) return false;
    // A row of one bit a pixel already takes a byte for every eight, so this keeps the stride's product in range.
    if (width > int64_t{kMaxDibBytes} * 8) return false;
    const uint64_t stride = DibStride(width, bitCount);
    const uint64_t colors = bitCount <= 8 ? uint64_t{1} << bitCount : 0;
    const uint64_t headers = kInfoHeaderSize + colors * sizeof(RgbQuad);
    // Dividing the limit avoids a product of stride and height that could overflow. The headers
    // take at most 1064 bytes, so the subtraction stays positive.
    return stride <= (kMaxDibBytes - headers) / static_cast<uint64_t>(height);
}

NewDib AllocateDib(const DibFormat& format, DibPixels pixels) {
    if (format.width < 1 || format.height < 1) return NewDib::Failure(ImageError::NoImage);
    const bool allowed = IsDibSizeAllowed(format.width, format.height, format.bitCount);
    if (!allowed) return NewDib::Failure(ImageError::BadArgument);

    BITMAPINFOHEADER header{};
    header.biSize = kInfoHeaderSize;
    header.biWidth = format.width;
    header.biHeight = format.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(format.bitCount);
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = format.xPelsPerMeter;
    header.biYPelsPerMeter = format.yPelsPerMeter;
    // Needs no test: the size and depth have just been allowed, and the rest of the header is
    // fixed above.
    const DibLayout layout = *DibLayout::Of(header);

    const bool zeroed = pixels == DibPixels::Zeroed;
    GlobalBlock block = zeroed ? GlobalBlock::AllocateZeroed(layout.size) : GlobalBlock::Allocate(layout.size);
    if (!block) return NewDib::Failure(ImageError::OutOfMemory);
    // The header must be in the block before a view can be had; the view then writes it back with
    // the true biSizeImage and biClrUsed.
    std::memcpy(block.data(), &header, kInfoHeaderSize);

    const MutableDibView view = *MutableDibView::Of(block);
    view.WriteHeader();
    if (!zeroed) {
        std::ranges::fill(view.Palette(), kBlack);
        constexpr size_t kRowAlignment = 4;  // all padding bits lie in a row's last four bytes
        const bool padded = int64_t{format.width} * format.bitCount % 32 != 0;
        for (int y = 0; padded && y < format.height; ++y) {
            // This may also clear pixel bytes: 3 pixels of 24 bits fill 9 of 12 bytes, and bytes 8
            // to 11 are zeroed. It has to happen before the caller writes the pixels.
            std::memset(view.Row(y) + view.Stride() - kRowAlignment, 0, kRowAlignment);
        }
    }
    return {std::move(block), view};
}

NewDib CloneDib(const DibView& dib) {
    GlobalBlock block = GlobalBlock::CopyOf(dib.Bytes());
    const auto view = MutableDibView::Of(block);
    // The source has passed these checks already, so a refusal is put down to a copy that could
    // not be made.
    if (!view) return NewDib::Failure(ImageError::OutOfMemory);
    return {std::move(block), *view};
}

NormalizedDib NormalizeDib(ByteView block) {
    const auto source = DibView::Of(block);
    if (!source) return {{}, ImageError::InvalidDib};
    // No block and no error together tell the caller to keep the DIB that it has.
    if (source->BitCount() != 32) return {};

    const BITMAPINFOHEADER& header = source->Header();
    NewDib flat = AllocateDib({source->Width(), source->Height(), 24, header.biXPelsPerMeter, header.biYPelsPerMeter},
                              DibPixels::Unset);
    if (!flat) return {{}, flat.error};
    for (int y = 0; y < source->Height(); ++y) {
        // Counted from the top on both sides, because the source may be stored top-down while the
        // new DIB is bottom-up.
        CompositeOntoWhite(source->RowFromTop(y), flat.view.RowFromTop(y), source->Width());
    }
    return {std::move(flat.block)};
}
