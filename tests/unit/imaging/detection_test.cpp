#include <cmath>

#include "imaging/image_filter.h"
#include "pictures.h"

namespace {

using testing::ElementsAre;

// Ruled lines that rise to the right in the upper half of the page, and by another angle in the lower.
GlobalBlock MakeRuledPage(double upperDegrees, double lowerDegrees) {
    return MakeIndexedDib(600, 800, 1, [&](int x, int y) {
        const double slope = std::tan((y < 400 ? upperDegrees : lowerDegrees) * M_PI / 180);
        return static_cast<int>(y + 1000 + x * slope) % 8 >= 3;
    });
}

TEST(Measures, NoiseIsTakenFromTheRunningMean) {
    CImage image(MakeColorDib(3, 1, [](int x, int) { return x == 0 ? kBlack : RgbQuad::FromHex(0x060000); }));
    EXPECT_DOUBLE_EQ(image.GetNoiseLevel(kWholeImage), std::sqrt((3.0 * 3 + 2 * 2) / 3));
    EXPECT_EQ(image.GetNoiseLevel({1, 0, 3, 1}), 0);
}

TEST(Measures, ContentIsFoundAndDustIgnored) {
    CImage page(MakeInkedPage(900, 600, {150, 60, 600, 240}));
    EXPECT_THAT(Edges(page.GetBoundingRect(kWhite).value()), ElementsAre(150, 360, 599, 539));

    ASSERT_TRUE(page.Erase({800, 20, 802, 22}, kBlack));
    EXPECT_THAT(Edges(page.GetContentRect(128).value()), ElementsAre(150, 540, 600, 360));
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
    EXPECT_EQ(filter.GetSkewAngle(page.Dib().Bytes(), {700, 0, 900, 10}), angle);
    ASSERT_TRUE(page.Rotate(static_cast<float>(angle), {}, true));
    EXPECT_NEAR(filter.GetSkewAngle(page.Dib().Bytes()), 0, 0.2);
}

TEST(Skew, IsZeroWithNothingToGoBy) {
    CImageFilter filter;
    EXPECT_EQ(filter.GetSkewAngle(MakeSolidDib(40, 40, kWhite)), 0);
    EXPECT_EQ(filter.GetSkewAngle(MakeSolidDib(3, 1, kBlack)), 0);
    EXPECT_EQ(filter.GetSkewAngle(GlobalBlock::AllocateZeroed(64)), 0);
}

TEST(Blank, DependsOnTheInkWithinTheRegion) {
    const GlobalBlock page = MakeInkedPage(600, 800, {420, 20, 560, 60});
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

TEST(Blank, TheMeasureIsTheNoiseInHundredThousands) {
    const BlankVerdict verdict = CImageFilter().IsBlankImage(MakeGrays({{0, 255}}), {.maxValue = 59, .mode = 2});
    EXPECT_DOUBLE_EQ(verdict.value, 0xFFFFFF / 2.0 / std::sqrt(2) / 100000);
    EXPECT_FALSE(verdict.blank);
}

TEST(Blank, APageThatCannotBeMeasuredIsNotBlank) {
    CImageFilter filter;
    for (const BlankTest& test : {BlankTest{}, BlankTest{.mode = 2}, BlankTest{.mode = 1, .shrink = true}}) {
        EXPECT_FALSE(filter.IsBlankImage(GlobalBlock::AllocateZeroed(64), test).blank);
        EXPECT_EQ(filter.GetErrorCode(), ImageError::InvalidDib);
    }
    EXPECT_FALSE(filter.IsBlankImage(MakeSolidDib(40, 40, kWhite), {.mode = 100'000'000, .shrink = true}).blank);
    EXPECT_EQ(filter.GetErrorCode(), ImageError::BadArgument);
}

}  // namespace
