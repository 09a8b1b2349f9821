/*
 * Checks turns, crops, canvas changes, sampling and resampling by comparing pixels with levels
 * worked out by hand or with a plainer computation made here. Rearranged builds the expected
 * picture from a map of positions, and ShrinkInOnePass averages boxes directly. Both vertical
 * directions occur: Row and the rectangles given to Crop and Erase count from the bottom, while
 * the picture makers and PixelAt count from the top. Several tests open one source as ReadOnly
 * repeatedly, so the expected picture can still be made from it after an operation.
 */
#include <cmath>

#include "imaging/sampler.h"
#include "pictures.h"

namespace {

// A picture of the source's depth in which pixel (x, y) is the source's pixel at origin(x, y), both from the top.
GlobalBlock Rearranged(const GlobalBlock& source, int width, int height, const std::function<POINT(int, int)>& origin) {
    const DibView from = ViewOf(source);
    // The origin counts from the top but Row does not, so y has to pass through RowFromTop; x
    // needs no translation.
    const auto rowOf = [&](int x, int y) { return from.RowFromTop(origin(x, y).y); };
    if (!from.IsIndexed())
        return MakeColorDib(width, height, [&](int x, int y) { return ReadBgr(rowOf(x, y), origin(x, y).x); });
    // Below 24 bits the palette index is moved as it is, without going through a colour, so the
    // result keeps the source's depth.
    return MakeIndexedDib(width, height, from.BitCount(),
                          [&](int x, int y) { return ReadIndex(rowOf(x, y), origin(x, y).x, from.BitCount()); });
}

TEST(Turns, MoveEveryPixelAtEveryDepth) {
    // Several bands and tiles, and rows that end within a byte.
    constexpr int kW = 141;
    // At 1 bit a row of 141 pixels fills 17 bytes and 5 bits, and a turned row of 67 fills 8 bytes
    // and 3 bits. At 4 bits both widths end half way through a byte.
    constexpr int kH = 67;
    struct Case {
        const char* name;
        std::function<bool(CImage&)> operation;
        SIZE size;
        POINT (*origin)(int x, int y);
    };
    const auto rotate = [](float angle, bool keepSize) {
        return [=](CImage& image) { return image.Rotate(angle, {}, keepSize); };
    };
    // A clockwise turn brings the bottom left corner to the top left: (0, 0) reads the source at
    // (0, 66), and (66, 0) reads it at (0, 0).
    const auto right = [](int x, int y) { return POINT{y, kH - 1 - x}; };
    const auto left = [](int x, int y) { return POINT{kW - 1 - y, x}; };
    const auto half = [](int x, int y) { return POINT{kW - 1 - x, kH - 1 - y}; };
    // 450 is a full turn plus 90, and it swaps the sides even though it asks to keep the size.
    // Angles 0.01 away from a multiple of 90 must give the exact pixel move, with no blending and
    // no background.
    const Case cases[] = {
        {"right", &CImage::RotateRight, {kH, kW}, right},
        {"left", &CImage::RotateLeft, {kH, kW}, left},
        {"450", rotate(450, true), {kH, kW}, right},
        {"nearly 90", rotate(90.01f, false), {kH, kW}, right},
        {"-90", rotate(-90, false), {kH, kW}, left},
        {"nearly 270", rotate(269.99f, false), {kH, kW}, left},
        {"180", rotate(180, false), {kW, kH}, half},
        {"nearly 0",
         rotate(0.01f, false),
         {kW, kH},
         [](int x, int y) {
             return POINT{x, y};
         }},
        {"mirror",
         &CImage::Mirror,
         {kW, kH},
         [](int x, int y) {
             return POINT{kW - 1 - x, y};
         }},
        {"flip",
         &CImage::Flip,
         {kW, kH},
         [](int x, int y) {
             return POINT{x, kH - 1 - y};
         }},
        {"crop",
         [](CImage& image) {
             // Left and right come in the wrong order and 999 lies outside, so the columns become
             // 3 to 140. Rows 8 to 19 from the bottom are rows 47 to 58 from the top.
             return image.Crop({999, 20, 3, 8});
         },
         {kW - 3, 12},
         [](int x, int y) {
             return POINT{x + 3, kH - 20 + y};
         }},
        {"crop rows",
         [](CImage& image) {
             // A right side of -1 stands for the full width, whatever the left side says; swapping
             // the two and clipping would leave just 50 columns. The ten lowest rows start at 57
             // from the top.
             return image.Crop({50, 0, -1, 10});
         },
         {kW, 10},
         [](int x, int y) {
             return POINT{x, kH - 10 + y};
         }},
        {"smaller canvas",
         [](CImage& image) { return image.ResizeCanvas(11, 5, kRed); },
         {11, 5},
         [](int x, int y) {
             // The canvas keeps the top left corner, and since both sides shrink, no pixel takes
             // the red fill.
             return POINT{x, y};
         }},
    };
    for (const int depth : kDepths) {
        const GlobalBlock original = MakeNoiseDib(kW, kH, depth);
        for (const Case& c : cases) {
            CImage image(CImage::ReadOnly{original});
            ASSERT_TRUE(c.operation(image)) << c.name;
            EXPECT_TRUE(SameDib(image.Dib(), ViewOf(Rearranged(original, c.size.cx, c.size.cy, c.origin))))
                << c.name << " at " << depth;
        }
    }
}

TEST(Turns, ALargePageComesBackAndKeepsItsResolutionAxes) {
    GlobalBlock page = MakeNoiseDib(700, 500);
    // Just the vertical value is set. It must read back as 200 after a quarter turn, so the
    // header's two resolutions do not change places with the sides.
    HeaderOf(page).biYPelsPerMeter = PelsPerMeterFromDpi(200);
    CImage image(CImage::ReadOnly{page});
    ASSERT_TRUE(image.RotateRight());
    EXPECT_EQ(image.GetYDpi(), 200);
    // With the first turn these make 90 + 90 + 180 = 360 degrees, so each pixel must be back where
    // it began.
    ASSERT_TRUE(image.RotateRight() && image.Rotate180());
    EXPECT_TRUE(SameDib(image.Dib(), ViewOf(page)));
}

TEST(Rotation, TurnsClockwiseOntoTheBackground) {
    struct Case {
        float angle;
        bool keepSize;
        SIZE size;
        POINT mark;
    };
    // At 45 degrees both sides become 100 * 0.707 + 50 * 0.707, about 106. The mark moves 40 *
    // 0.707, about 28, right and down from the centre at 53, which gives 81. With the size kept,
    // 20 degrees puts it at 50 + 37.6 and 25 + 13.7.
    const Case cases[] = {
        {45, false, {106, 106}, {81, 81}}, {-30, false, {112, 93}, {91, 26}}, {20, true, {100, 50}, {87, 38}}};
    for (const Case& c : cases) {
        for (const auto interpolation : {Interpolation::Nearest, Interpolation::Bilinear, Interpolation::CubicB}) {
            // The mark lies 40 pixels to the right of the centre.
            CImage image(
                MakeColorDib(100, 50, [](int x, int y) { return std::hypot(x - 90, y - 25) < 6 ? kBlack : kWhite; }));
            ASSERT_TRUE(image.Rotate(c.angle, {interpolation, EdgeMethod::Background, kRed}, c.keepSize));
            ASSERT_EQ(image.GetWidth(), c.size.cx);
            ASSERT_EQ(image.GetHeight(), c.size.cy);
            // The disc reaches almost 6 pixels around the mark, so the neighbours that a cubic
            // kernel reads are black too, and rounding the position by a pixel does not matter.
            EXPECT_EQ(PixelAt(image.Dib(), c.mark.x, c.mark.y), kBlack) << c.angle;
            EXPECT_EQ(PixelAt(image.Dib(), 0, 0), kRed) << c.angle;
        }
    }
}

TEST(Sampler, InterpolatesAndFollowsTheEdgeMethods) {
    struct Case {
        Interpolation interpolation;
        EdgeMethod edge;
        float x;
        int level;
    };
    using enum Interpolation;
    using enum EdgeMethod;
    // Bilinear at 1.25 gives 32 * 3/4 + 96 * 1/4 = 48. At 3.5 the missing neighbour counts as
    // white: (160 + 255) / 2 is cut to 207. Half way between 32 and 96, weights of -1/8, 5/8, 5/8,
    // -1/8 give 58, and -1/16, 9/16, 9/16, -1/16 give 61.
    const Case cases[] = {
        {Nearest, Background, 1.4f, 32}, {Nearest, Background, 1.6f, 96},   {Nearest, Wrap, -2, 160},
        {Nearest, Mirror, -2, 32},       {Nearest, Mirror, 4, 160},         {Bilinear, Background, 1.25f, 48},
        {Bilinear, Background, -5, 255}, {Bilinear, Background, 3.5f, 207}, {Bilinear, Clamp, -5, 16},
        {Bilinear, Wrap, 5.5f, 64},      {Bilinear, Mirror, -2.5f, 128},    {CubicA, Clamp, 2, 96},
        {CubicA, Clamp, 1.5f, 58},       {CubicB, Clamp, 1.5f, 61},         {CubicB, Background, 6, 255},
    };
    const std::vector<int> row{16, 32, 96, 160};
    for (const int depth : {8, 24}) {
        // The four rows are equal, so at y = 1 the level depends on x alone.
        const GlobalBlock dib = MakeGrays({row, row, row, row}, depth);
        for (const Case& c : cases) {
            const Sampler sampler(ViewOf(dib), {c.interpolation, c.edge});
            EXPECT_EQ(sampler.GetPixelColorInterpolated(c.x, 1).green, c.level) << &c - cases << " at " << depth;
        }
    }
}

TEST(Sampler, ColourUsesWeightsIn256ths) {
    const GlobalBlock dib = MakeNoiseDib(4, 4);
    const DibView view = ViewOf(dib);
    const Sampler sampler(view, {});
    std::mt19937 random;
    for (int i = 0; i < 500; ++i) {
        // Stopping at 2 keeps the neighbours x + 1 and y + 1 inside the 4 by 4 picture. The
        // generator has its default seed, so each run tests the same 500 positions.
        const int x = random() % 3, y = random() % 3, fx = random() % 256, fy = random() % 256;
        // Cutting this product once and deriving the other weights from it keeps their sum at
        // exactly 256. With fx = fy = 128 it is 64, and so is each of the four weights.
        const int both = fx * fy >> 8;
        const auto blend = [&](int channel) {
            const uint8_t* low = view.Row(y) + 3 * x + channel;
            const uint8_t* high = view.Row(y + 1) + 3 * x + channel;
            return static_cast<uint8_t>(
                ((256 - fx - fy + both) * low[0] + (fx - both) * low[3] + (fy - both) * high[0] + both * high[3]) >> 8);
        };
        // The added half puts the position in the middle of its 256th, so cutting off the fraction
        // yields fx and fy again.
        ASSERT_EQ(sampler.GetPixelColorInterpolated(x + (fx + 0.5f) / 256, y + (fy + 0.5f) / 256),
                  (RgbQuad{blend(0), blend(1), blend(2)}));
    }
}

TEST(Sampler, ARunOfPositionsGivesWhatEachGivesAlone) {
    const GlobalBlock dib = MakeNoiseDib(40, 30);
    const Sampler sampler(ViewOf(dib), {});
    constexpr int kCount = 71;  // along a line that enters and leaves the picture
    float x[kCount];
    float y[kCount];
    // x runs from -2 to 42.1 across 40 columns, so both ends lie outside, while y falls from 28.9
    // to about 3. As 71 is prime, working in groups of any size would leave a remainder.
    for (int i = 0; i < kCount; ++i) {
        x[i] = i * 0.63f - 2;
        y[i] = 28.9f - i * 0.37f;
    }
    RgbQuad colors[kCount];
    sampler.GetPixelColorsInterpolated(x, y, kCount, colors);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(colors[i], sampler.GetPixelColorInterpolated(x[i], y[i])) << i;
    }
}

TEST(Resample, EachModeGivesKnownLevels) {
    struct Case {
        ResampleMode mode;
        Levels from;
        Levels to;
    };
    using enum ResampleMode;
    // Enlarging bilinearly from 2 to 4 samples at 0, 0.5, 1 and 1.5, where the last is held at the
    // edge. Rows are stepped from the bottom, so the repeated row is at the top. An area average
    // weights split pixels: (10 + 102 / 2) / 1.5 = 40.7 becomes 41.
    const Case cases[] = {
        {Nearest, {{10, 20, 30}}, {{10, 10, 20, 20, 30}}},
        {Bilinear,
         {{0, 100}, {200, 60}},
         {{0, 50, 100, 100}, {0, 50, 100, 100}, {100, 90, 80, 80}, {200, 130, 60, 60}}},
        {Bilinear, {{0, 100, 200}}, {{0, 150}}},                          // shrinks one way only: no boxes
        {Bilinear, {{0, 1, 255, 255}, {1, 1, 255, 255}}, {{0, 255}}},     // boxes round down
        {AreaAverage, {{0, 1, 255, 255}, {1, 1, 255, 255}}, {{1, 255}}},  // averages to the nearest
        {AreaAverage, {{10, 102, 250}}, {{41, 201}}},
        {AreaAverage, {{0, 0, 0}, {0, 90, 0}, {9, 18, 36}}, {{17}}},
        {AreaAverage, {{0, 100}, {0, 100}}, {{0, 50, 100, 100}, {0, 50, 100, 100}}},  // enlarges bilinearly
        {AreaAverage, {{0, 100}}, {{0, 0, 100, 100}}},                                // or, when it is thin, by pixels
        {BSpline, {{0, 0, 250, 0, 0, 0}}, {{0, 119, 5}}},
    };
    for (const Case& c : cases) {
        CImage image(MakeGrays(c.from));
        ASSERT_TRUE(image.Resample(static_cast<int>(c.to[0].size()), static_cast<int>(c.to.size()), c.mode));
        EXPECT_EQ(LevelsOf(image), c.to) << &c - cases;
    }
}

TEST(Resample, OnlyAveragingRaisesTheDepth) {
    for (const auto& [mode, depth] : {std::pair{ResampleMode::BSpline, 1}, {ResampleMode::AreaAverage, 24}}) {
        // Index 1 is blue and fills the left half. The width halves while the height doubles, and
        // columns 1 and 8 lie far enough from the border between the colours to stay pure.
        CImage image(MakeIndexedDib(20, 20, 1, [](int x, int) { return x < 10; }, {kRed, kBlue}));
        ASSERT_TRUE(image.Resample(10, 40, mode));
        EXPECT_EQ(image.GetBitCount(), depth);
        EXPECT_EQ(PixelAt(image.Dib(), 1, 7), kBlue);
        EXPECT_EQ(PixelAt(image.Dib(), 8, 7), kRed);
    }
}

// The box shrink as one pass over the source, which deals every pixel out to the boxes that it lies in.
GlobalBlock ShrinkInOnePass(const DibView& source, int width, int height) {
    const float xScale = static_cast<float>(source.Width()) / width;
    const float yScale = static_cast<float>(source.Height()) / height;
    // Returns how many thousandths of a pixel lie past the end of its box. Ends are stored less
    // one: for 46 columns into 20 a box is 2.3 wide and the first end is 1.3, so pixel 2 passes on
    // (2 - 1.3) * 1000 = 700 and leaves 300.
    const auto beyond = [](int position, float end) {
        return position < end ? 0 : static_cast<int>((position - end) * 1000);
    };
    // The spare row and column receive what the last boxes pass on, which the code below writes
    // even when the share is zero.
    std::vector sums(height + 1, std::vector<int>(3 * width + 3));
    float endY = yScale - 1;
    for (int y = 0, v = 0; y < source.Height(); ++y) {
        float endX = xScale - 1;
        for (int x = 0, u = 0; x < source.Width(); ++x) {
            const int right = beyond(x, endX), up = beyond(y, endY);
            for (int k = 0; k < 3; ++k) {
                const int value = source.Row(y)[3 * x + k];
                // The four shares of a pixel add up to about 1000 times its value. The product
                // before the division is at most 255,000,000, which fits an int.
                sums[v][3 * u + k] += (1000 - up) * (1000 - right) * value / 1000;
                sums[v][3 * u + 3 + k] += (1000 - up) * right * value / 1000;
                sums[v + 1][3 * u + k] += up * (1000 - right) * value / 1000;
                sums[v + 1][3 * u + 3 + k] += up * right * value / 1000;
            }
            if (x >= endX) endX += xScale, ++u;
        }
        if (y >= endY) endY += yScale, ++v;
    }
    return MakeColorDib(width, height, [&](int x, int y) {
        const auto level = [&](int k) {
            // The divisor is the box area in thousandths, and the integer division rounds down as
            // the bilinear boxes do. Sums were gathered from the bottom row up, hence the reversed
            // y.
            return ClampToByte(sums[height - 1 - y][3 * x + k] / static_cast<int>(xScale * 1000 * yScale));
        };
        return RgbQuad{level(0), level(1), level(2)};
    });
}

TEST(Resample, BoxesAgreeWithOnePassOverTheSource) {
    const GlobalBlock original = MakeNoiseDib(46, 34);
    for (int width = 1; width < 46; ++width) {
        // Both sides must shrink for boxes to be used. The extra row for narrow widths keeps the
        // height above zero: width 1 gives 0 + 1, width 22 gives 16 + 1, and width 45 gives 33.
        const int height = width * 34 / 46 + (width < 23);
        CImage image(CImage::ReadOnly{original});
        ASSERT_TRUE(image.Resample(width, height, ResampleMode::Bilinear));
        EXPECT_TRUE(SameDib(image.Dib(), ViewOf(ShrinkInOnePass(ViewOf(original), width, height)))) << width;
    }
}

TEST(Resample, ExtremeBoxShrinksKeepTheColour) {
    // One box over 300 by 300 white pixels sums to 22,950,000,000 in thousandths, far beyond 32
    // bits. In the long rows a box is barely wider than a pixel, 1.0003 or 1.001, so any share
    // lost to rounding would darken the white.
    const std::pair<SIZE, SIZE> cases[] = {{{300, 300}, {1, 1}}, {{30000, 4}, {29990, 2}}, {{30000, 4}, {29970, 2}}};
    for (const auto& [from, to] : cases) {
        CImage image(MakeSolidDib(from.cx, from.cy, kWhite));
        ASSERT_TRUE(image.Resample(to.cx, to.cy, ResampleMode::Bilinear));
        EXPECT_TRUE(SamePicture(image.Dib(), ViewOf(MakeSolidDib(to.cx, to.cy, kWhite)))) << to.cx;
    }
}

TEST(Resolution, IsStoredWithAndWithoutResampling) {
    struct Case {
        int xDpi;
        int yDpi;
        bool resample;
        Levels levels;
    };
    const Levels original{{0, 40, 80, 120}, {80, 120, 160, 200}};
    // The size follows the ratio to the old 300 dpi: 301 gives 4 * 301 / 300, still 4 columns.
    // Here samples sit at pixel centres, so doubling the height reads rows at -0.25, 0.25, 0.75
    // and 1.25, and the first column becomes 0, 20, 60, 80.
    const Case cases[] = {
        {100, 200, false, original},
        {301, 302, true, original},  // too little to change the size
        {150, 150, true, {{60, 140}}},
        {150, 300, true, {{20, 100}, {100, 180}}},
        {300, 600, true, {{0, 40, 80, 120}, {20, 60, 100, 140}, {60, 100, 140, 180}, {80, 120, 160, 200}}},
    };
    for (const Case& c : cases) {
        CImage image(MakeGrays(original));
        ASSERT_TRUE(image.SetDPI(c.xDpi, c.yDpi, c.resample, Interpolation::Bilinear));
        EXPECT_EQ(LevelsOf(image), c.levels) << &c - cases;
        const GlobalBlock result = image.Detach();
        EXPECT_EQ(ViewOf(result).XDpi(), c.xDpi);
        EXPECT_EQ(ViewOf(result).YDpi(), c.yDpi);
    }
}

TEST(Canvas, PadsAndErasesWithTheNearestColour) {
    for (const int depth : kDepths) {
        CImage image(std::move(NewTestDib(3, 2, depth).block));
        // A palette of 1 or 4 bits has no grey of 250 here, so white is the nearest entry.
        const int fill = depth >= 8 ? 250 : 255;
        ASSERT_TRUE(image.ResizeCanvas(4, 3, RgbQuad::Gray(250)));
        // Row 2 from the bottom of the three is the top one, so this clears the second pixel of
        // the first row.
        ASSERT_TRUE(image.Erase({1, 2, 2, 3}, RgbQuad::Gray(250)));
        EXPECT_EQ(LevelsOf(image), (Levels{{0, fill, 0, fill}, {0, 0, 0, fill}, {fill, fill, fill, fill}})) << depth;
    }
}

}  // namespace
