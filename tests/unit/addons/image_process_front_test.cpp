/*
 * Runs black-and-white conversion, perspective correction and texture detection on pictures drawn
 * from pixel formulas, so the expected results can be computed too. Upright turns the returned
 * images before they are compared, because the add-on delivers them upside down. The last test
 * uses a ServiceHome to see what the calls answer when the module file is absent or lacks an
 * entry.
 */
#include "addons/image_process_front.h"

#include <gmock/gmock.h>

#include "imaging/image.h"
#include "support/service_home.h"
#include "support/test_dib.h"

namespace {

constexpr RgbQuad kRed = RgbQuad::FromHex(0xC01020);
constexpr RgbQuad kBlue = RgbQuad::FromHex(0x2010C0);

// As the callers finish a result.
GlobalBlock Upright(AddOnResult<GlobalBlock> result) {
    CImage image(std::move(result.value));
    EXPECT_TRUE(image.Flip()) << ToInt(result.code);
    return image.Detach();
}

GlobalBlock BlackWhere(int width, int height, const std::function<bool(int x, int y)>& isBlack) {
    return MakeColorDib(width, height, [&](int x, int y) { return isBlack(x, y) ? kBlack : kWhite; });
}

TEST(ImageProcess, ThresholdsAtTheGivenOrTheNaturalLevel) {
    const auto isDark = [](int x, int y) { return x + 2 * y < 20; };
    // A pixel turns black when its gray is at or below the level: levels 150 and 219 both split
    // 150 from 220, while 149 makes the whole page white. Level -1 lets the add-on choose the
    // level itself.
    const GlobalBlock page = MakeIndexedDib(31, 17, 8, [&](int x, int y) { return isDark(x, y) ? 150 : 220; });
    for (const char* mode : {"0;150", "0;219", "0;-1"}) {
        const GlobalBlock result = Upright(CImageProcessAddOn().ConvertToBW(page, mode));
        EXPECT_TRUE(SamePicture(result, BlackWhere(31, 17, isDark))) << mode;
        EXPECT_EQ(ViewOf(result).XDpi(), kTestDpi);
    }
    const GlobalBlock white = MakeSolidDib(31, 17, kWhite);
    EXPECT_TRUE(SamePicture(Upright(CImageProcessAddOn().ConvertToBW(page, "0;149")), white));
    EXPECT_TRUE(SamePicture(Upright(CImageProcessAddOn().ConvertToBW(white, "0;-1")), white));
    // Faulty modes are refused instead of being filled up with defaults, such as an unknown method
    // 2, method 1 with three fields instead of four, or a level beyond 32 bits.
    for (const char* mode : {"", "0", "0;x", "2;1", "1;0;15", "0;99999999999"}) {
        EXPECT_EQ(CImageProcessAddOn().ConvertToBW(page, mode).code, kImageProcessFailed) << mode;
    }
}

TEST(ImageProcess, AdaptiveThresholdFindsInkUnderUnevenLight) {
    const auto isInk = [](int x, int y) { return x % 20 == 10 && y > 5 && y < 30; };
    // The paper brightens from 85 at the left to 244 at the right. Ink at x = 150 has gray 165,
    // lighter than the paper at the left, so no single level could separate the two.
    const GlobalBlock page =
        MakeColorDib(160, 48, [&](int x, int y) { return RgbQuad::Gray(85 + x - (isInk(x, y) ? 70 : 0)); });
    for (const char* mode : {"1;0;15;25", "1;1;15;25"}) {
        EXPECT_TRUE(SamePicture(Upright(CImageProcessAddOn().ConvertToBW(page, mode)), BlackWhere(160, 48, isInk)))
            << mode;
    }
    EXPECT_TRUE(CImageProcessAddOn().ConvertToBW(MakeSolidDib(1, 1, kWhite), "1;1;2147483647;25"));
}

TEST(ImageProcess, PerspectiveStraightensAQuadrilateral) {
    // A sheet that narrows towards its top, red on the left, with a black heading.
    const GlobalBlock photo = MakeColorDib(200, 120, [](int x, int y) {
        if (y < 20 || y >= 100 || std::abs(x - 100) > 40 + (y - 20) / 2) return kWhite;
        return y < 30 ? kBlack : x < 100 ? kRed : kBlue;
    });
    const GlobalBlock result = Upright(CImageProcessAddOn().Perspective(photo, {60, 20, 140, 20, 180, 100, 20, 100}));
    const DibView sheet = ViewOf(result);
    ASSERT_EQ(sheet.Width(), 160);
    // The width is that of the lower edge, 180 - 20 = 160. The height is the length of a slanted
    // side, the root of 40 * 40 + 80 * 80, about 89.4, and not the 80 rows it spans.
    ASSERT_EQ(sheet.Height(), 89);
    EXPECT_EQ(PixelAt(sheet, 5, 5), kBlack);
    EXPECT_EQ(PixelAt(sheet, 154, 5), kBlack);
    EXPECT_EQ(PixelAt(sheet, 5, 84), kRed);
    EXPECT_EQ(PixelAt(sheet, 154, 84), kBlue);

    // Corners may lie outside the picture. Pixel (20, 20) of the result comes from (10, 10) of the
    // source, while (49, 49) comes from (39, 39), beyond its 20 pixels, and is filled with white.
    const GlobalBlock larger =
        Upright(CImageProcessAddOn().Perspective(MakeSolidDib(20, 20, kRed), {-10, -10, 40, -10, 40, 40, -10, 40}));
    EXPECT_EQ(PixelAt(ViewOf(larger), 20, 20), kRed);
    EXPECT_EQ(PixelAt(ViewOf(larger), 49, 49), kWhite);

    // The first has no area, the second has crossing sides, and the sides of the third are longer
    // than a 32-bit int can hold.
    const Quadrilateral refused[] = {
        {}, {0, 0, 50, 50, 50, 0, 0, 50}, {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX}};
    for (const Quadrilateral& corners : refused) {
        EXPECT_EQ(CImageProcessAddOn().Perspective(photo, corners).code, kImageProcessFailed);
    }
}

TEST(ImageProcess, PerspectiveOfTheWholePageLosesNoEdge) {
    const GlobalBlock page = MakeIndexedDib(1237, 1753, 8, [](int x, int y) { return (x + y) / 16; });
    const Quadrilateral whole{0, 0, 1237, 0, 1237, 1753, 0, 1753};
    EXPECT_TRUE(SamePicture(Upright(CImageProcessAddOn().Perspective(page, whole)), page, 1));
}

TEST(ImageProcess, TextureIsWritingOrPicturesButNotDustOrShadow) {
    struct Case {
        const char* name;
        RECT mark;
        bool hasTexture;
    };
    const Case cases[] = {
        {"blank", {}, false},
        {"dust", {100, 100, 110, 119}, false},
        {"letter", {100, 100, 104, 120}, true},
        {"letter in the margin", {2, 100, 6, 130}, true},
        {"picture", {50, 50, 250, 200}, true},
        {"shadow of the edge", {0, 0, 10, 400}, false},
    };
    for (const auto& [name, mark, hasTexture] : cases) {
        const GlobalBlock page = MakeIndexedDib(300, 400, 8, [&](int x, int y) {
            // PtInRect leaves out the right and bottom edges, so the dust is 19 rows high and the
            // letter 20, which is the last argument of HasTexture. The paper varies from 215 to
            // 244, and that alone must not count as texture.
            return ::PtInRect(&mark, {x, y}) ? 90 : 215 + (x * 7 + y * 13) % 30;
        });
        EXPECT_EQ(CImageProcessAddOn().HasTexture(page, 30, 20), hasTexture) << name;
    }
    // Unreadable data counts as texture; nullopt is the answer when the module does not load.
    EXPECT_EQ(CImageProcessAddOn().HasTexture(AsBytes("no DIB"), 30, 20), true);
}

TEST(ImageProcess, AMissingOrFaultyModuleIsAnError) {
    const ServiceHome home;
    const GlobalBlock page = MakeNoiseDib(3, 2);
    CImageProcessAddOn addOn;
    EXPECT_EQ(addOn.ConvertToBW(page, "0;1").code, ErrorCode::ImageProcessModuleLoadFailed);
    EXPECT_EQ(addOn.HasTexture(page, 30, 20), std::nullopt);

    home.Write("x64\\ImageProcessx64.dll", ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\faulty_addon.dll")));
    EXPECT_EQ(addOn.ConvertToBW(page, "0;1").code, kImageProcessFailed);
    EXPECT_EQ(addOn.Perspective(page, {}).code, ErrorCode::ImageProcessModuleLoadFailed);
    EXPECT_EQ(addOn.GetErrorString(), "Failed to GetProcAddress in ConvertToBW.");
}

}  // namespace
