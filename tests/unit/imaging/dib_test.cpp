/*
 * Checks the handling of raw DIB memory: which headers and sizes are accepted, how resolutions are
 * converted, and how the less common layouts become 24 bits or RGBA. Blocks are written by hand or
 * damaged in one spot, then passed to the view, the normaliser, the allocator or CImage. Many of
 * the numbers sit where 32-bit arithmetic would wrap or where the size limit is met exactly.
 */
#include <climits>

#include "pictures.h"

namespace {

using testing::ElementsAre;

// A header, followed by these 32-bit words.
GlobalBlock RawDib(int width, int height, int bitCount, DWORD compression, const std::vector<uint32_t>& words) {
    // The number of words is not checked against the picture size, so this also serves to make
    // blocks that are too short. With BI_BITFIELDS the first three words are the red, green and
    // blue masks.
    GlobalBlock dib = GlobalBlock::AllocateZeroed(sizeof(BITMAPINFOHEADER) + 4 * words.size());
    HeaderOf(dib) = {
        sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(bitCount), compression, 0, 0, 0, 0, 0};
    std::memcpy(dib.data() + sizeof(BITMAPINFOHEADER), words.data(), 4 * words.size());
    return dib;
}

TEST(Dib, RefusesWhatTheBlockDoesNotBearOut) {
    // Each damage is done to a fresh DIB. The wrapping ones give 2^32 bytes, which is 0 in 32
    // bits: 0x10000 x 0x10000 pixels of one byte, or 0x40000000 table entries of four. The lowest
    // height has no positive counterpart, so negating it does not help.
    const std::pair<const char*, void (*)(GlobalBlock&)> damages[] = {
        {"a byte short", [](GlobalBlock& dib) { dib.Resize(dib.size() - 1); }},
        {"half a header", [](GlobalBlock& dib) { dib.Resize(20); }},
        {"negative width", [](GlobalBlock& dib) { HeaderOf(dib).biWidth = -5; }},
        {"no rows", [](GlobalBlock& dib) { HeaderOf(dib).biHeight = 0; }},
        {"lowest height", [](GlobalBlock& dib) { HeaderOf(dib).biHeight = INT_MIN; }},
        {"size wraps to 0", [](GlobalBlock& dib) { HeaderOf(dib).biWidth = HeaderOf(dib).biHeight = 0x10000; }},
        {"unknown header", [](GlobalBlock& dib) { HeaderOf(dib).biSize = 12; }},
        {"longer header", [](GlobalBlock& dib) { HeaderOf(dib).biSize = sizeof(BITMAPV5HEADER); }},
        {"table wraps to 0", [](GlobalBlock& dib) { HeaderOf(dib).biClrUsed = 0x40000000; }},
        {"no depth", [](GlobalBlock& dib) { HeaderOf(dib).biBitCount = 0; }},
        {"compressed", [](GlobalBlock& dib) { HeaderOf(dib).biCompression = BI_RLE8; }},
    };
    for (const auto& [name, damage] : damages) {
        GlobalBlock dib = MakeNoiseDib(5, 3, 8);
        damage(dib);
        EXPECT_FALSE(DibView::Of(dib)) << name;
        EXPECT_EQ(NormalizeDib(dib).error, ImageError::InvalidDib) << name;
    }
}

TEST(Dib, AllocationRefusesImpossibleSizes) {
    EXPECT_EQ(AllocateDib({0, 10}).error, ImageError::NoImage);
    EXPECT_EQ(AllocateDib({10, 10, 7}).error, ImageError::BadArgument);
    EXPECT_EQ(AllocateDib({0x10000, 0x10000, 8}).error, ImageError::BadArgument);
    EXPECT_EQ(AllocateDib({INT_MAX, INT_MAX, 32}).error, ImageError::BadArgument);
    // Rows of 49,152 bytes times 21,846 make 1,073,774,592, just over 2^30.
    EXPECT_EQ(AllocateDib({16384, 21846, 24}, DibPixels::Unset).error, ImageError::BadArgument);
}

TEST(Dib, SizesAreAllowedUpToAGibibyteOfWholeDib) {
    struct Case {
        int64_t width, height;
        int bitCount;
        bool allowed;
    };
    // At 8 bits, 65,535 rows leave 16,384 bytes below 2^30 for the header and table, while 65,536
    // rows use up the limit by themselves. A row of 2^33 one-bit pixels is also exactly 2^30
    // bytes.
    constexpr Case kCases[] = {
        {16384, 21845, 24, true},  // rows of 49,152 bytes, with the header just inside
        {16384, 21846, 24, false},
        {16384, 65535, 8, true},  // the colour table counts too
        {16384, 65536, 8, false},
        {8192, 32768, 32, false},  // the rows alone are the limit
        {int64_t{1} << 33, 1, 1, false},
        {int64_t{1} << 32, 1, 1, true},  // half a gibibyte in one row
        {INT_MAX, INT_MAX, 32, false},
        {INT64_MAX, 1, 1, false},  // a stride that would overflow
        {1, INT64_MAX, 24, false},
        {INT64_MAX, INT64_MAX, 32, false},
        {0, 5, 24, false},
        {5, -1, 24, false},
        {5, 5, 7, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(IsDibSizeAllowed(c.width, c.height, c.bitCount), c.allowed) << c.width << " x " << c.height;
    }
}

TEST(Dib, ResolutionsRoundAndDefaultTo96) {
    for (const auto& [dpi, pelsPerMeter] : {std::pair{96, 3780}, {200, 7874}, {300, 11811}, {600, 23622}}) {
        // 96 / 0.0254 is 3779.53, so cutting instead of rounding would give 3779.
        EXPECT_EQ(PelsPerMeterFromDpi(dpi), pelsPerMeter);
        EXPECT_EQ(DpiFromPelsPerMeter(pelsPerMeter), dpi);
    }
    EXPECT_EQ(DpiFromPelsPerMeter(0), 96);
    EXPECT_EQ(PelsPerMeterFromDpi(-3), 3780);
    // The true result would not fit an int, so it is held at the largest one.
    EXPECT_EQ(PelsPerMeterFromDpi(INT_MAX), INT_MAX);
}

TEST(Dib, ThirtyTwoBitsAreFlattenedOntoWhite) {
    constexpr uint32_t kHalfRed = 0x80FF0000;
    constexpr uint32_t kOpaqueBlue = 0xFF0000FF;
    // Three ways to store one picture with the half-transparent red on top: bottom row first, top
    // row first through a negative height, and with explicit masks.
    const GlobalBlock sources[] = {
        RawDib(1, 2, 32, BI_RGB, {kOpaqueBlue, kHalfRed}),
        RawDib(1, -2, 32, BI_RGB, {kHalfRed, kOpaqueBlue}),
        RawDib(1, 2, 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF, kOpaqueBlue, kHalfRed}),
    };
    for (const GlobalBlock& source : sources) {
        const CImage image(CImage::ReadOnly{source});
        ASSERT_EQ(image.GetBitCount(), 24);
        // Conversion needs memory of its own, so even an image opened read-only no longer borrows
        // the source.
        EXPECT_FALSE(image.IsBorrowed());
        // Alpha 0x80 lets 127 of 255 parts of the white through, so green and blue become 0x7F
        // while red stays full.
        EXPECT_EQ(PixelAt(image.Dib(), 0, 0), RgbQuad::FromHex(0xFF7F7F));
        EXPECT_EQ(PixelAt(image.Dib(), 0, 1), kBlue);
    }
}

TEST(Dib, ClipboardDibsBecome24BitsWithWholeDpi) {
    struct Case {
        GlobalBlock dib;
        uint32_t colors[2];
    };
    // The low half of a word is the left pixel. Channels are shifted up with zeros below: five
    // full bits give 0xF8 and six give 0xFC. In the last case the top byte is ignored, so nothing
    // is blended with white here.
    const Case cases[] = {
        {RawDib(2, 1, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F, 0x07FF'F800}), {0xF80000, 0x00FCF8}},
        {RawDib(2, 1, 16, BI_RGB, {0x03FF'7C00}), {0xF80000, 0x00F8F8}},
        {RawDib(2, 1, 32, BI_RGB, {0x00112233, 0x80445566}), {0x112233, 0x445566}},
    };
    CImage image;
    for (const auto& [dib, colors] : cases) {
        ASSERT_TRUE(image.CreateFromHandle(dib));
        EXPECT_EQ(image.GetBitCount(), 24);
        EXPECT_THAT(RowColors(image.Dib(), 0), ElementsAre(RgbQuad::FromHex(colors[0]), RgbQuad::FromHex(colors[1])));
        // RawDib leaves the resolution at 0, which becomes 96 dpi.
        EXPECT_EQ(image.Dib().Header().biXPelsPerMeter, 3780);
    }

    GlobalBlock indexed = WithShortPalette(MakeGrays({{1, 0}}, 8), {kRed, kBlue});
    HeaderOf(indexed).biYPelsPerMeter = 11800;
    ASSERT_TRUE(image.CreateFromHandle(indexed));
    EXPECT_THAT(RowColors(image.Dib(), 0), ElementsAre(kBlue, kRed));
    // 11800 pixels per metre is 299.7 dpi; it is rounded to 300 and stored back as 11811.
    EXPECT_EQ(image.Dib().Header().biYPelsPerMeter, 11811);

    // The header promises 100 x 100 pixels, but only one word follows.
    EXPECT_FALSE(image.CreateFromHandle(RawDib(100, 100, 32, BI_RGB, {0})));
    EXPECT_EQ(image.GetErrorCode(), ImageError::InvalidDib);
}

TEST(Dib, RgbaRunsTopDownAndSurvivesIndicesBeyondTheTable) {
    const GlobalBlock indexed = WithShortPalette(MakeGrays({{0, 1}, {200, 0}}, 8), {kRed, kBlue});
    // Index 200 lies beyond the two-entry table and comes out as opaque black.
    EXPECT_THAT(CImage::DibToRGBA(indexed).bytes(),
                ElementsAre(255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255));
    // Here the fourth byte of each pixel is kept as alpha: 0x04010203 becomes 1, 2, 3, 4.
    EXPECT_THAT(CImage::DibToRGBA(RawDib(1, -2, 32, BI_RGB, {0x04010203, 0x08050607})).bytes(),
                ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_FALSE(CImage::DibToRGBA(RawDib(9, 9, 24, BI_RGB, {0})));
}

}  // namespace
