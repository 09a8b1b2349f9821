/*
 * Checks what is measured on a page: noise, content edges, skew and blankness. Synthetic pages
 * stand in for scans: ruled lines, text, dust, photographs, checkerboards and dithering, drawn
 * from fixed seeds where chance is involved. They go through CImage and CImageFilter, and the
 * results are compared with the known geometry. Angles share one convention throughout: positive
 * means lines that rise to the right, and Rotate by the measured angle sets them level.
 */
#include <cmath>
#include <random>

#include "imaging/image_filter.h"
#include "pictures.h"

namespace {

using testing::ElementsAre;

// Ruled lines that rise to the right in the upper half of the page, and by another angle in the lower.
GlobalBlock MakeRuledPage(double upperDegrees, double lowerDegrees) {
    return MakeIndexedDib(600, 800, 1, [&](int x, int y) {
        const double slope = std::tan((y < 400 ? upperDegrees : lowerDegrees) * M_PI / 180);
        // Three rows of every eight get index 0. The 1000 keeps the sum positive where the slope
        // is negative (600 pixels at -7 degrees take off about 74), since the cast and the
        // remainder would behave differently below zero.
        return static_cast<int>(y + 1000 + x * slope) % 8 >= 3;
    });
}

// Lines of black text in letters of `size` pixels (at 300 dpi, 42 is ten points), from `origin` and `pitch` pixels
// apart, on a white page that is then turned counter-clockwise by `degrees` about its centre.
struct TextPage {
    int width, height;
    POINT origin;
    int lines, size, pitch;
    int weight = FW_NORMAL;
};

GlobalBlock MakeTextPage(const TextPage& layout, double degrees = 0) {
    static constexpr std::wstring_view kText =
        L"Received with thanks the sum of forty-two pounds, in settlement of the account dated the third of May, "
        L"together with the interest as agreed; the balance of the order will be delivered next week by carrier.";
    CImage page(MakeSolidDib(layout.width, layout.height, kWhite));
    TextStyle style;
    // A negative height asks GDI for the height of the characters rather than of the whole line
    // cell.
    style.font.lfHeight = -layout.size;
    style.font.lfQuality = NONANTIALIASED_QUALITY;
    style.font.lfWeight = layout.weight;
    // Letters are taken to be about half as wide as they are high: (2480 - 600) * 2 / 42 gives 89
    // to a line.
    const auto perLine = static_cast<size_t>((layout.width - 2 * layout.origin.x) * 2 / layout.size);
    for (int line = 0; line < layout.lines; ++line) {
        // The start shifts by 7 letters a line and wraps at 40, so neighbouring lines differ and
        // the start stays inside the text.
        const std::wstring_view text = kText.substr(line * 7 % 40, perLine);
        EXPECT_TRUE(page.DrawText(layout.origin.x, layout.origin.y + line * layout.pitch, text, style));
    }
    if (degrees != 0) {
        // Rotate turns clockwise for a positive angle, hence the sign: a page made with 16 must
        // later measure as 16.
        EXPECT_TRUE(page.Rotate(static_cast<float>(-degrees), {}, true));
    }
    return page.Detach();
}

// A4 pages, and four lines of small print on a US Letter page.
constexpr TextPage kLetter{2480, 3508, {300, 300}, 52, 42, 55};
constexpr TextPage kShortLetter{2480, 3508, {300, 300}, 10, 42, 55};
constexpr TextPage kFourSmallLines{2550, 3300, {685, 814}, 4, 18, 25, FW_BOLD};

// Black specks of dust, one to three pixels across, on a page of 24 bits.
GlobalBlock WithDust(GlobalBlock page, int specks) {
    // The fixed seed puts the specks in the same places on each run.
    std::mt19937 random(7);
    const MutableDibView view = MutableDibView::Of(page).value();
    for (int speck = 0; speck < specks; ++speck) {
        const auto size = static_cast<int>(1 + random() % 3);
        const auto left = static_cast<int>(random() % (view.Width() - size));
        const auto top = static_cast<int>(random() % (view.Height() - size));
        for (int y = top; y < top + size; ++y) {
            for (int x = left; x < left + size; ++x) {
                // This writes a three-byte pixel, so a page of another depth must not be passed
                // in.
                WriteBgr(view.RowFromTop(y), x, kBlack);
            }
        }
    }
    return page;
}

// Dark round and oblong shapes, turned every way, on a light ground with soft waves: a photograph, with no lines.
GlobalBlock MakePhoto(unsigned seed) {
    constexpr int kWidth = 1200;
    constexpr int kHeight = 900;
    struct Shape {
        double x, y, length, breadth, cos, sin;
        uint8_t level;
    };
    std::mt19937 random(seed);
    const auto next = [&](int from, int to) { return static_cast<int>(from + random() % (to - from)); };
    std::vector<Shape> shapes(30);
    for (Shape& shape : shapes) {
        const double turn = next(0, 360) * M_PI / 180;
        // Values in braces are evaluated from left to right, so a seed always gives the same
        // shapes.
        shape = {static_cast<double>(next(200, kWidth - 200)),
                 static_cast<double>(next(200, kHeight - 200)),
                 static_cast<double>(next(20, 220)),
                 static_cast<double>(next(10, 90)),
                 std::cos(turn),
                 std::sin(turn),
                 static_cast<uint8_t>(next(20, 120))};
    }
    return MakeColorDib(kWidth, kHeight, [&](int x, int y) {
        for (const Shape& shape : shapes) {
            // The point is turned into the axes of the shape and divided by its half-lengths, so
            // that inside means a distance below 1. Where shapes overlap, the first in the list
            // wins.
            const double along = ((x - shape.x) * shape.cos + (y - shape.y) * shape.sin) / shape.length;
            const double across = ((y - shape.y) * shape.cos - (x - shape.x) * shape.sin) / shape.breadth;
            if (along * along + across * across < 1) return RgbQuad::Gray(shape.level);
        }
        // The ground stays between 160 and 240, and the shapes below 120, so they stand out
        // everywhere.
        return RgbQuad::Gray(static_cast<uint8_t>(200 + 40 * std::sin(x / 90.0 + y / 130.0)));
    });
}

TEST(Measures, NoiseIsTakenFromTheRunningMean) {
    CImage image(MakeColorDib(3, 1, [](int x, int) { return x == 0 ? kBlack : RgbQuad::FromHex(0x060000); }));
    // The pixels count as 0, 6 and 6. The mean so far runs 0, 3, 4, so the deviations are 0, 3 and
    // 2; deviations from the final mean would give a larger result.
    EXPECT_DOUBLE_EQ(image.GetNoiseLevel(kWholeImage), std::sqrt((3.0 * 3 + 2 * 2) / 3));
    EXPECT_EQ(image.GetNoiseLevel({1, 0, 3, 1}), 0);
}

TEST(Measures, ContentIsFoundAndDustIgnored) {
    CImage page(MakeInkedPage(900, 600, {150, 60, 600, 240}));
    // The two calls report edges differently, though both count rows from the bottom. Here the
    // last row and column are included: 600 - 240 = 360 up to 600 - 60 - 1 = 539, and 599 on the
    // right.
    EXPECT_THAT(Edges(page.GetBoundingRect(kWhite).value()), ElementsAre(150, 360, 599, 539));

    ASSERT_TRUE(page.Erase({800, 20, 802, 22}, kBlack));
    // Here the right and upper edges lie one past the content, 600 and 540, and the upper edge
    // comes first. The speck of 2 x 2 pixels must not widen the result.
    EXPECT_THAT(Edges(page.GetContentRect(128).value()), ElementsAre(150, 540, 600, 360));
    // Measuring must not crop the page.
    EXPECT_EQ(page.GetWidth(), 900);

    CImage empty(MakeInkedPage(90, 60, {}));
    EXPECT_FALSE(empty.GetBoundingRect(kWhite));
    EXPECT_FALSE(empty.GetContentRect(128));
}

TEST(Skew, IsMeasuredInTheRectangleAndUndoneByRotate) {
    CImageFilter filter;
    const GlobalBlock mixed = MakeRuledPage(3, -7);
    EXPECT_NEAR(filter.GetSkewAngle(mixed, {0, 0, 600, 400}), 3, 0.2);
    EXPECT_NEAR(filter.GetSkewAngle(mixed, {0, 400, 600, 800}), -7, 0.2);

    CImage page(MakeRuledPage(5, 5));
    const double angle = filter.GetSkewAngle(page.Dib().Bytes());
    // This rectangle starts beyond the page's width of 600, and the whole page is measured
    // instead.
    EXPECT_EQ(filter.GetSkewAngle(page.Dib().Bytes(), {700, 0, 900, 10}), angle);
    ASSERT_TRUE(page.Rotate(static_cast<float>(angle), {}, true));
    EXPECT_NEAR(filter.GetSkewAngle(page.Dib().Bytes()), 0, 0.2);
}

TEST(Skew, IsFoundWhereLinesStandOutAndElseZero) {
    const struct {
        const char* page;
        GlobalBlock dib;
        double angle;
        double tolerance;
    } cases[] = {
        {"a dusty sheet", WithDust(MakeSolidDib(2480, 3508, kWhite), 10), 0, 0},
        {"an upright letter", MakeTextPage(kLetter), 0, 0.5},
        {"a short letter on a dusty sheet", WithDust(MakeTextPage(kShortLetter), 10), 0, 0.5},
        {"a letter turned by 16", MakeTextPage(kLetter, 16), 16, 0.5},
        {"a letter turned by -16", MakeTextPage(kLetter, -16), -16, 0.5},
        {"a photograph", MakePhoto(1), 0, 0.5},
        {"another photograph", MakePhoto(2), 0, 0.5},
    };
    for (const auto& entry : cases) {
        EXPECT_NEAR(CImageFilter().GetSkewAngle(entry.dib), entry.angle, entry.tolerance) << entry.page;
    }
}

TEST(Skew, IsZeroWithNothingToGoBy) {
    CImageFilter filter;
    EXPECT_EQ(filter.GetSkewAngle(MakeSolidDib(40, 40, kWhite)), 0);
    EXPECT_EQ(filter.GetSkewAngle(MakeSolidDib(3, 1, kBlack)), 0);
    // A zeroed block has no valid header, and it too gives 0 rather than a failure.
    EXPECT_EQ(filter.GetSkewAngle(GlobalBlock::AllocateZeroed(64)), 0);
}

TEST(Blank, DependsOnTheInkWithinTheRegion) {
    // The ink lies in the upper right, from 420 to 560 across and 20 to 60 down, so a region
    // decides the verdict by whether it takes that corner in.
    const GlobalBlock page = MakeInkedPage(600, 800, {420, 20, 560, 60});
    // Negative edges are margins to leave off: 10 on each side keeps the ink, while 190 on the
    // right cuts it away. In mode 1 the rectangle is a region of the page, and below row 100 there
    // is nothing to find.
    const std::pair<BlankTest, bool> cases[] = {
        {{}, false},
        {{.shrink = true}, false},
        {{.maxValue = 100, .shrink = true}, true},
        {{.mode = 50, .shrink = true}, false},
        {{.mode = 2}, false},
        {{.rect = {400, 0, 600, 100}, .mode = 1}, false},
        {{.rect = {400, 0, 600, 100}, .mode = 1, .shrink = true}, false},
        {{.rect = {0, 100, 600, 800}, .mode = 1, .shrink = true}, true},
        {{.rect = kWholeImage, .mode = 1, .shrink = true}, false},
        {{.rect = {-10, -10, -10, -10}, .shrink = true}, false},
        {{.rect = {-10, -10, -190, -10}, .shrink = true}, true},
    };
    for (const auto& entry : cases) {
        CImageFilter filter;
        const BlankVerdict verdict = filter.IsBlankImage(page, entry.first);
        EXPECT_EQ(verdict.blank, entry.second) << &entry - cases << " measured " << verdict.value;
        EXPECT_EQ(filter.GetErrorCode(), ImageError::None);
    }
}

// Black and white squares of `side` pixels on an A4 page: as much ink as paper, spread evenly.
GlobalBlock MakeCheckerboard(int side) {
    return MakeIndexedDib(2480, 3508, 1, [side](int x, int y) { return (x / side + y / side) % 2; });
}

// Grey from white at the left to black at the right, dithered to black and white by the usual 4 x 4 matrix.
GlobalBlock MakeDitheredWedge() {
    static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return MakeIndexedDib(2480, 3508, 1, [](int x, int y) {
        const int level = 255 - x * 255 / 2479;
        // Scaled by 16 to stay in whole numbers. Level 255 gives 4080, above the highest limit of
        // 15 * 255 + 127 = 3952, so the left edge is pure white; level 0 passes none. Level 128
        // passes entries 0 to 7, half of the matrix.
        return level * 16 > kMatrix[y % 4][x % 4] * 255 + 127 ? 1 : 0;
    });
}

// A scanned blank sheet: paper that is not quite white, a little dust, and the lid's black beyond its edges.
GlobalBlock MakeScannedSheet() {
    constexpr int kEdge = 40;
    std::mt19937 random(3);
    return WithDust(MakeColorDib(2480, 3508,
                                 [&](int x, int y) {
                                     // The distance to the nearest edge decides, which gives a
                                     // black frame 40 pixels wide around paper of levels 225 to
                                     // 244.
                                     const bool beyond = std::min({x, y, 2479 - x, 3507 - y}) < kEdge;
                                     return RgbQuad::Gray(beyond ? 20 : static_cast<uint8_t>(225 + random() % 20));
                                 }),
                    300);
}

TEST(Blank, APageWithInkIsNeverBlankWhileADustyOneIs) {
    const GlobalBlock white = MakeSolidDib(2550, 3300, kWhite);
    const GlobalBlock dusty = WithDust(MakeSolidDib(2550, 3300, kWhite), 2000);
    const GlobalBlock print = MakeTextPage(kFourSmallLines);
    const GlobalBlock letter = MakeTextPage(kLetter);
    const GlobalBlock fineSquares = MakeCheckerboard(1);
    const GlobalBlock squares = MakeCheckerboard(2);
    const GlobalBlock wedge = MakeDitheredWedge();
    const GlobalBlock sheet = MakeScannedSheet();
    // One set of limits has to serve all the pages below, so that dust stays under it and four
    // small lines of print stay over it.
    const BlankTest whole{.threshold = 128, .maxValue = 1, .shrink = true};
    BlankTest inside = whole;
    inside.rect = {-5, -5, -5, -5};
    BlankTest upperHalf = whole;
    // The print runs from row 814 to about 907, wholly in the upper half, so the two halves of the
    // same page must get opposite verdicts.
    upperHalf.rect = {0, 0, 2550, 1650};
    upperHalf.mode = 1;
    BlankTest lowerHalf = upperHalf;
    lowerHalf.rect = {0, 1650, 2550, 3300};
    // The entries refer to the blocks above instead of owning them, which lets several tests share
    // one page.
    const struct {
        const char* page;
        const GlobalBlock& dib;
        BlankTest test;
        bool blank;
    } cases[] = {
        {"a white sheet", white, whole, true},
        {"a dusty sheet", dusty, whole, true},
        {"four lines of small print", print, whole, false},
        {"the half with the print", print, upperHalf, false},
        {"the half without", print, lowerHalf, true},
        {"a page of text", letter, whole, false},
        {"squares of one pixel", fineSquares, whole, false},
        {"squares of two pixels", squares, whole, false},
        {"a dithered wedge", wedge, whole, false},
        {"a scanned sheet", sheet, whole, false},
        {"a scanned sheet inside its margins", sheet, inside, true},
    };
    for (const auto& entry : cases) {
        CImageFilter filter;
        const BlankVerdict verdict = filter.IsBlankImage(entry.dib, entry.test);
        EXPECT_EQ(verdict.blank, entry.blank) << entry.page << " measured " << verdict.value;
        EXPECT_EQ(filter.GetErrorCode(), ImageError::None);
    }
}

TEST(Blank, TheMeasureIsTheNoiseInHundredThousands) {
    const BlankVerdict verdict = CImageFilter().IsBlankImage(MakeGrays({{0, 255}}), {.maxValue = 59, .mode = 2});
    // Black and white count as 0 and 0xFFFFFF. The running mean ends halfway, so one deviation of
    // 0xFFFFFF / 2 is spread over two pixels, hence the root of 2. That makes about 59.3, just
    // over the limit of 59.
    EXPECT_DOUBLE_EQ(verdict.value, 0xFFFFFF / 2.0 / std::sqrt(2) / 100000);
    EXPECT_FALSE(verdict.blank);
}

TEST(Blank, APageThatCannotBeMeasuredIsNotBlank) {
    CImageFilter filter;
    for (const BlankTest& test : {BlankTest{}, BlankTest{.mode = 2}, BlankTest{.mode = 1, .shrink = true}}) {
        // A failed measurement also answers "not blank", so only the error code tells it from a
        // page with ink.
        EXPECT_FALSE(filter.IsBlankImage(GlobalBlock::AllocateZeroed(64), test).blank);
        EXPECT_EQ(filter.GetErrorCode(), ImageError::InvalidDib);
    }
    // The page is pure white, so the refusal comes from the mode alone.
    EXPECT_FALSE(filter.IsBlankImage(MakeSolidDib(40, 40, kWhite), {.mode = 100'000'000, .shrink = true}).blank);
    EXPECT_EQ(filter.GetErrorCode(), ImageError::BadArgument);
}

}  // namespace
