/*
 * Draws text on white pages and judges it by counting coloured pixels and measuring their bounds,
 * so no reference pictures are needed. Print does the drawing and measuring in its constructor,
 * and the tests compare one Print with another, since glyph shapes depend on the installed fonts.
 * The last test covers empty text, which draws a box alone.
 */
#include <climits>
#include <cmath>

#include "pictures.h"

namespace {

using testing::ElementsAre;

constexpr int kPageSize = 300;

TextStyle RedLetters(int escapement = 0, int orientation = 0) {
    TextStyle style{.textColor = RGB(255, 0, 0), .boxColor = RGB(0, 0, 255)};
    style.font.lfHeight = -24;
    style.font.lfEscapement = escapement;
    style.font.lfOrientation = orientation;
    // Without antialiasing each glyph pixel is pure red, so Print can count them by equality.
    style.font.lfQuality = NONANTIALIASED_QUALITY;
    return style;
}

// What a text leaves on a white page.
struct Print {
    RECT bounds{};  // inclusive, from the top
    int glyphPixels = 0;
    int boxPixels = 0;

    Print(int x, int y, std::wstring_view text, const TextStyle& style) {
        CImage page(MakeSolidDib(kPageSize, kPageSize, kWhite));
        // GetBoundingRect counts from the bottom, so the page is flipped first. EXPECT is used
        // because ASSERT cannot return from a constructor.
        EXPECT_TRUE(page.DrawText(x, y, text, style) && page.Flip());
        bounds = page.GetBoundingRect(kWhite).value_or(RECT{});
        for (int row = 0; row < kPageSize; ++row) {
            const auto colors = RowColors(page.Dib(), row);
            glyphPixels += static_cast<int>(std::ranges::count(colors, kRed));
            boxPixels += static_cast<int>(std::ranges::count(colors, kBlue));
        }
    }

    int Width() const { return bounds.right - bounds.left + 1; }
    int Height() const { return bounds.bottom - bounds.top + 1; }
};

TEST(Text, IsDrawnOverItsBoxAtThePosition) {
    TextStyle style = RedLetters();
    style.opacity = 1;
    const Print boxed(40, 30, L"Paid", style);
    EXPECT_EQ(boxed.bounds.left, 40);
    EXPECT_EQ(boxed.bounds.top, 31);
    EXPECT_GT(boxed.glyphPixels, 50);
    // Red and blue together fill the whole rectangle, so the box has no gaps and no third colour.
    EXPECT_EQ(boxed.glyphPixels + boxed.boxPixels, boxed.Width() * boxed.Height());
    EXPECT_EQ(Print(40, 30, L"Paid\r\nPaid", style).Height(), 2 * boxed.Height());
    EXPECT_EQ(Print(-20, 30, L"Paid", style).bounds.left, 0);
    // Text far off the page still counts as drawn; it just leaves no pixels.
    EXPECT_EQ(Print(INT_MAX, INT_MAX, L"Paid", style).glyphPixels, 0);

    // These values draw no box, and the letters stay the same.
    for (const float opacity : {0.0f, 1.5f, NAN}) {
        style.opacity = opacity;
        const Print bare(40, 30, L"Paid", style);
        EXPECT_EQ(bare.glyphPixels, boxed.glyphPixels);
        EXPECT_EQ(bare.boxPixels, 0);
    }
}

TEST(Text, TurnedFontsLoseNoGlyphs) {
    const Print level(40, 150, L"Approved", RedLetters());
    const std::pair<int, int> angles[] = {{900, 0},   {-900, 0},  {450, 0},    {0, 900},
                                          {900, 900}, {450, 450}, {2700, 2700}};
    for (const auto& [escapement, orientation] : angles) {
        const Print turned(40, 150, L"Approved", RedLetters(escapement, orientation));
        // Turned glyphs are rasterized differently, so a quarter fewer pixels is tolerated.
        EXPECT_GT(turned.glyphPixels, level.glyphPixels * 3 / 4) << escapement << ", " << orientation;
        // Orientation alone turns the letters but leaves the line level, so its height proves
        // nothing.
        if (escapement != 0) {
            EXPECT_GT(turned.Height(), 2 * level.Height()) << escapement << ", " << orientation;
        }
    }
}

TEST(Text, AnEmptyOneDrawsATranslucentBoxWithRoundCorners) {
    CImage page(MakeSolidDib(30, 1000, kWhite));
    // With empty text the colour carries the far corner, 25 across and 810 down. Half of black
    // over white gives 127.
    ASSERT_TRUE(page.DrawText(5, 10, L"", {.textColor = 25 << 16 | 810, .corner = 0.5f, .opacity = 0.5f}));
    EXPECT_THAT(Edges(page.GetBoundingRect(kWhite).value()), ElementsAre(5, 189, 24, 988));

    // With a radius of 4 the outermost column is four rows short, and the next one row.
    const Levels levels = LevelsOf(page);
    EXPECT_THAT(
        (std::array{levels[14][5], levels[15][5], levels[11][6], levels[12][6], levels[807][24], levels[806][24]}),
        ElementsAre(255, 127, 255, 127, 255, 127));
}

}  // namespace
