/*
 * Checks colour work on small pictures whose results can be worked out by hand: palette search,
 * changes of depth, the quantizer, tones, greys and filters. Most tests build a DIB, run one
 * CImage operation and compare the pixels with known levels or with a plain formula computed
 * beside it. Expected pictures are derived from the source before the operation changes it.
 */
#include "imaging/palette.h"
#include "imaging/quantizer.h"
#include "pictures.h"

namespace {

using testing::ElementsAre;

TEST(Palette, ThePrunedSearchAgreesWithAFullOne) {
    const NewDib dib = NewTestDib(1, 1, 8);
    const auto palette = StandardPalette(8);
    dib.view.SetPalette(palette);
    const PaletteMatcher matcher(dib.view);

    // The default seed is fixed by the standard, so each run tries the same colours: 256 greys
    // first, then 2744 random ones.
    std::mt19937 random;
    for (int i = 0; i < 3000; ++i) {
        const RgbQuad color = i < 256 ? RgbQuad::Gray(static_cast<uint8_t>(i)) : RgbQuad::FromHex(random());
        // min_element gives the first of equally near entries, so the matcher must also settle
        // ties for the lowest index.
        const auto nearest = std::ranges::min_element(palette, {}, [color](RgbQuad entry) {
            const int blue = entry.blue - color.blue, green = entry.green - color.green, red = entry.red - color.red;
            return blue * blue + green * green + red * red;
        });
        ASSERT_EQ(matcher.GetNearestIndex(color), nearest - palette.begin()) << color;
    }
}

TEST(Depth, RaisingKeepsThePicture) {
    const GlobalBlock original = MakeIndexedDib(13, 3, 1, [](int x, int y) { return (x + y) % 3 == 0; }, {kRed, kBlue});
    CImage image(original.Clone());
    // The same image is raised step by step, from 1 to 4 to 8 to 24 bits, and compared with the
    // first picture after each step, so a loss at any step shows.
    for (const int depth : {4, 8, 24}) {
        ASSERT_TRUE(image.ChangeBitDepth(depth));
        EXPECT_EQ(image.GetBitCount(), depth);
        EXPECT_TRUE(SamePicture(image.Dib(), ViewOf(original)));
    }
}

TEST(Depth, LoweringMapsToTheFixedTables) {
    // At 1 bit the cut lies between 127 and 128. With more entries both go to 128, and 205 goes to
    // 192 at 4 bits, as that is nearer than 255.
    const std::pair<int, Levels> cases[] = {
        {1, {{0, 0, 255, 255}}}, {4, {{0, 128, 128, 192}}}, {8, {{14, 128, 128, 206}}}};
    for (const auto& [depth, expected] : cases) {
        CImage image(MakeGrays({{12, 127, 128, 205}}));
        ASSERT_TRUE(image.ChangeBitDepth(depth));
        EXPECT_EQ(LevelsOf(image), expected) << depth;
    }
}

TEST(Depth, DiffusionPassesOnFourteenSixteenths) {
    // The black 112 in the bottom row hands on 49 to the right and 14, 28 and 7 to the row above. Each probe reaches
    // 128, and so white, with exactly its share; every other pixel is white and absorbs what it gets.
    const std::tuple<int, int, int> probes[] = {{2, 1, 49}, {0, 0, 14}, {1, 0, 28}, {2, 0, 7}};
    // The shares of 112 are 7/16 = 49 to the right, and 2/16 = 14, 4/16 = 28 and 1/16 = 7 above. A
    // probe that starts at 127 - 49 = 78 ends at 127 and turns black; one that starts at 79 ends
    // at 128 and turns white.
    for (const auto& [x, y, share] : probes) {
        for (const int level : {127, 128}) {
            Levels rows{{255, 255, 255}, {255, 112, 255}};
            rows[y][x] = level - share;
            CImage image(MakeGrays(rows));
            ASSERT_TRUE(image.ChangeBitDepth(1, true));
            EXPECT_EQ(LevelsOf(image)[y][x], level == 128 ? 255 : 0) << x << ", " << y;
        }
    }
}

TEST(Depth, QuantisingKeepsAFewColoursExactly) {
    const RgbQuad colors[] = {RgbQuad::FromHex(0xC01020), RgbQuad::FromHex(0x1020C1), RgbQuad::FromHex(0x10C020)};
    const GlobalBlock original = MakeColorDib(7, 5, [&](int x, int y) { return colors[(x + y) % 3]; });
    CImage image(original.Clone());
    ASSERT_TRUE(image.ChangeBitDepth(4, true));
    EXPECT_TRUE(SamePicture(image.Dib(), ViewOf(original)));
    // The table follows the top bits of red, green and blue, read in that order: 001 for 0x1020C1,
    // 010 for 0x10C020 and 100 for 0xC01020. The entry after them is unused and black.
    EXPECT_THAT(image.Dib().Palette().first(4), ElementsAre(colors[1], colors[2], colors[0], kBlack));
}

TEST(Quantizer, FoldsTheNewestOfTheDeepestNodes) {
    // Seventeen greys in pairs that share a parent. The lone 200 has the newest parents, but only folding a pair helps.
    CQuantizer quantizer(16);
    // 96 and 97 come after 112 and 113, so theirs is the newest pair although its levels are
    // lower. Folded, they average 96.5, which is cut to 96 and leaves sixteen colours.
    quantizer.ProcessImage(ViewOf(MakeGrays({{0, 1, 16, 17, 32, 33, 48, 49, 64, 65, 80, 81, 112, 113, 96, 97, 200}})));
    std::vector<int> levels;
    for (const RgbQuad entry : quantizer.GetColorTable()) {
        levels.push_back(entry.green);
    }
    levels.resize(17);
    EXPECT_THAT(levels, ElementsAre(0, 1, 16, 17, 32, 33, 48, 49, 64, 65, 80, 81, 96, 112, 113, 200, 0));
}

TEST(Quantizer, SumsHoldAWhiteA4PageAt600Dpi) {
    // 4960 x 7016 white pixels of 255 add up to 8,873,836,800 for each channel, more than 32 bits
    // can hold.
    const NewDib page = NewTestDib(4960, 7016, 1);
    page.view.SetPalette({{kWhite}});
    CQuantizer quantizer(256);
    quantizer.ProcessImage(page.view);
    EXPECT_EQ(quantizer.GetColorTable()[0], kWhite);
}

TEST(Tones, BrightnessAndContrastGiveKnownColours) {
    struct Case {
        int brightness;
        int contrast;
        uint32_t from;
        uint32_t to;
    };
    // Contrast 1000 doubles the distance from the middle, so 0x3F falls to 0 and 0xC0 rises to
    // 0xFF; 99999 does no more than that, and -1000 leaves only the middle. Brightness moves the
    // lightness and not each channel: red has lightness 1/2, and 250 thousandths more make 3/4,
    // which is 0xFF7F7F.
    const Case cases[] = {
        {0, 1000, 0x3F80C0, 0x0080FF},  {0, 99999, 0x3F80C0, 0x0080FF}, {0, -1000, 0x0080FF, 0x7F7F7F},
        {0, -500, 0xFF007F, 0xBF3F7F},  {100, 0, 0x808080, 0x999999},   {250, 0, 0xFF0000, 0xFF7F7F},
        {-250, 0, 0x00FF80, 0x007F3F},  {-250, 0, 0x8000FF, 0x3F007F},  {1000, 0, 0x204060, 0xFFFFFF},
        {-1000, 0, 0x204060, 0x000000},
    };
    for (const Case& c : cases) {
        const RgbQuad from = RgbQuad::FromHex(c.from);
        // The same colour is tried as a true-colour pixel and as a palette entry, since these are
        // stored in different places.
        GlobalBlock dibs[] = {MakeSolidDib(1, 1, from), MakeIndexedDib(1, 1, 4, [](int, int) { return 0; }, {from})};
        for (GlobalBlock& dib : dibs) {
            // InPlace works on the block itself, which is why the result can be read from dib once
            // the temporary image is gone.
            ASSERT_TRUE(CImage(CImage::InPlace{dib}).BrightnessContrast(c.brightness, c.contrast));
            EXPECT_EQ(PixelAt(ViewOf(dib), 0, 0), RgbQuad::FromHex(c.to)) << c.brightness << ", " << c.contrast;
        }
    }
}

TEST(Tones, TheNegativeIsRightForEveryKindOfPalette) {
    const auto stripes = [](int x, int) { return x % 2; };
    const GlobalBlock dibs[] = {
        MakeNoiseDib(13, 2, 1),
        MakeNoiseDib(13, 2, 4),
        MakeNoiseDib(13, 2, 8),
        MakeNoiseDib(13, 2, 24),
        MakeIndexedDib(4, 1, 4, stripes, {kRed, kBlue}),
        MakeIndexedDib(4, 1, 8, stripes, {kBlack, kWhite}),
        WithShortPalette(MakeIndexedDib(4, 1, 8, stripes), {kBlack, kWhite}),
    };
    for (const GlobalBlock& dib : dibs) {
        const DibView before = ViewOf(dib);
        CImage image(dib.Clone());
        ASSERT_TRUE(image.Negative());
        const GlobalBlock expected = MakeColorDib(before.Width(), before.Height(), [&](int x, int y) {
            return RgbQuad::FromHex(~std::bit_cast<uint32_t>(PixelAt(before, x, y)));
        });
        EXPECT_TRUE(SamePicture(image.Dib(), ViewOf(expected))) << &dib - dibs;
    }

    CImage ramp(MakeGrays({{3}}, 8));
    ASSERT_TRUE(ramp.Negative());
    // On a grey ramp the stored index itself turns from 3 to 255 - 3 = 252. Comparing pictures
    // alone would not tell this from an inverted colour table.
    EXPECT_EQ(ramp.Dib().Row(0)[0], 252);
}

TEST(Gray, EveryDepthGivesTheWeightedLevelsOnAFullRamp) {
    GlobalBlock dibs[] = {
        MakeNoiseDib(43, 3, 24),
        MakeIndexedDib(43, 3, 1, std::plus(), {kRed, kGreen}),
        MakeIndexedDib(43, 3, 4, std::plus(), {kRed, kGreen}),
        MakeIndexedDib(43, 3, 8, std::plus(), {kRed, kGreen}),
        WithShortPalette(MakeGrays({{0, 1, 2, 9}}, 8), {kRed, kWhite, kBlue}),
        WithShortPalette(MakeGrays({{0}}, 8), {kGreen}),
    };
    for (GlobalBlock& dib : dibs) {
        const DibView before = ViewOf(dib);
        // The expected picture must be built before the block is moved into the image, because the
        // view reads from that block. The weights add up to 1024, so the shift by 10 keeps white
        // at 255; pure red gives 306 * 255 >> 10 = 76.
        const GlobalBlock expected = MakeIndexedDib(before.Width(), before.Height(), 8, [&](int x, int y) {
            const RgbQuad color = PixelAt(before, x, y);
            return (601 * color.green + 306 * color.red + 117 * color.blue) >> 10;
        });
        CImage image(std::move(dib));
        ASSERT_TRUE(image.GrayScale());
        EXPECT_TRUE(SameDib(image.Dib(), ViewOf(expected))) << &dib - dibs;
    }
}

TEST(Gray, ThresholdKeepsTheRectangleAndWhitensWhatIsAbove) {
    constexpr int kWidth = 4150;  // more than is converted at a time
    for (const int depth : {4, 8, 24}) {
        for (const uint32_t threshold : {0, 136, 256}) {
            const GlobalBlock original = MakeNoiseDib(kWidth, 3, depth);
            const auto middleRow = RowColors(ViewOf(original), 1);
            CImage image(original.Clone());
            // The rectangle is one row that starts at pixel 3, which at 4 bits lies in the middle
            // of a byte. A level equal to the threshold stays black, so 256 turns the whole row
            // black.
            ASSERT_TRUE(image.Threshold({3, 1, kWidth, 2}, threshold));
            const GlobalBlock expected =
                MakeIndexedDib(kWidth - 3, 1, 1, [&](int x, int) { return GrayLevel(middleRow[x + 3]) > threshold; });
            EXPECT_TRUE(SameDib(image.Dib(), ViewOf(expected))) << depth << " bits above " << threshold;
        }
    }
}

TEST(Gray, TheAutomaticThresholdIsTheMeanButSparesWhite) {
    // The levels add up to 403, and 403 / 4 is cut to 100. A white page would give 255, but
    // nothing lies above that, so the result is held at 254 and white stays white.
    EXPECT_EQ(CImage(MakeGrays({{0, 100}, {200, 103}}, 8)).GetAutoThreshold(), 100u);
    EXPECT_EQ(CImage(MakeGrays({{255, 255}}, 8)).GetAutoThreshold(), 254u);
    EXPECT_EQ(CImage(MakeGrays({{255, 255}}, 24)).GetAutoThreshold(), std::nullopt);
}

TEST(Filter, GreyKeepsItsBorderWhileColourReadsTheFirstPixelOutside) {
    const Levels spot{{0, 0, 0, 0}, {0, 0, 160, 0}, {0, 0, 0, 0}, {16, 0, 0, 0}};
    CImage gray(MakeGrays(spot, 8));
    ASSERT_TRUE(gray.Filter(kSmoothingKernel));
    EXPECT_EQ(LevelsOf(gray), (Levels{{0, 0, 0, 0}, {0, 0, 40, 0}, {0, 0, 0, 0}, {16, 0, 0, 0}}));

    CImage color(MakeGrays(spot, 24));
    ASSERT_TRUE(color.Filter(kSmoothingKernel));
    // The 160 leaves 40 in its own place and 20 beside it, shares of 4/16 and 2/16. The 11 in the
    // third row is a corner share of both spots: 160 / 16 + 16 / 16.
    EXPECT_EQ(LevelsOf(color), (Levels{{7, 14, 24, 17}, {4, 20, 40, 24}, {6, 11, 20, 14}, {11, 6, 4, 7}}));
}

}  // namespace
