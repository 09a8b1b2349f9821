/*
 * These tests take picture data out of the image list, as cut areas, as documents made of areas
 * and as copies for display, and check its format and pixels. Pages are added to the service
 * first, and the encoded result is mostly decoded again by the same service, so that it can be
 * compared with the source. Formats are read from the bytes and not assumed from the request,
 * since the service may choose another one.
 */
#include "service_operator.h"

using enum ImageFileType;

namespace {

using ImageData = ImageIoTest;

// Builds the expected crop pixel by pixel, independently of the service. Right and bottom are
// exclusive: {2, 1, 10, 4} gives 8 x 3 pixels.
GlobalBlock PartOf(const GlobalBlock& dib, const RECT& part) {
    return MakeColorDib(part.right - part.left, part.bottom - part.top,
                        [&](int x, int y) { return PixelAt(ViewOf(dib), part.left + x, part.top + y); });
}

TEST_F(ImageData, AnAreaIsCountedFromTheTopAndAnImproperOneIsTheWholeImage) {
    AddPages(1);
    const auto decoded = [&](const RECT& region, ImageFileType type) {
        return m_service.LoadImageToDIBFromMem(m_service.GetSelectedAreaData({0, region}, type, 80));
    };
    for (const ImageFileType type : {Bmp, Png, Tiff}) {
        EXPECT_TRUE(SamePicture(decoded({2, 1, 10, 4}, type), PartOf(Page(0), {2, 1, 10, 4})));
        // A right edge of -1, or one equal to the left edge, encloses nothing and selects the
        // whole image. A well-formed area that lies outside the image is an error instead.
        EXPECT_TRUE(SamePicture(decoded({2, 1, -1, 4}, type), Page(0)));
        EXPECT_TRUE(SamePicture(decoded({2, 1, 2, 4}, type), Page(0)));
        EXPECT_FAILS(m_service.GetSelectedAreaData({0, {0, 20, 5, 30}}, type, 80), ErrorCode::InvalidCropArea);
        EXPECT_FAILS(m_service.GetSelectedAreaData({1}, type, 80), ErrorCode::InvalidIndex);
    }
    EXPECT_FAILS(m_service.GetSelectedAreaData({0}, Gif, 80), ErrorCode::FormatNotSupported);
    EXPECT_TRUE(SamePicture(m_service.LoadImageToDIBFromMem(m_service.GetScaledImageData(kFirstImage, {2, 1, 10, 4})),
                            PartOf(Page(0), {2, 1, 10, 4})));
}

TEST_F(ImageData, AnAreaWithAColourPaletteIsNeverJpeg) {
    m_service.Add(Page(0, 8));
    // The only palette entry is red. The other image has 8 bits as well and does become JPEG, so
    // the depth alone does not decide.
    m_service.Add(MakeIndexedDib(4, 4, 8, [](int, int) { return 0; }, {RgbQuad::FromHex(0xFF0000)}));
    EXPECT_EQ(DetectImageFormat(m_service.GetSelectedAreaData({0}, Jpeg, 80)), Jpeg);
    EXPECT_EQ(DetectImageFormat(m_service.GetSelectedAreaData({1}, Jpeg, 80)), Png);
}

TEST_F(ImageData, AreasBecomeThePagesOfADocument) {
    AddPages(2);
    // The second area has an empty region and so stands for all of image 0. The order of the
    // areas, not of the images, becomes the order of the pages.
    const ImageArea areas[] = {{1, {0, 0, 5, 5}}, {0}};
    ASSERT_TRUE(m_service.LoadFromBytes(m_service.GetSelectedAreaDocument(areas, Tiff, 80), Tiff));
    // The document is loaded into the same list, so its pages follow the two sources as images 2
    // and 3.
    ASSERT_EQ(m_service.GetImageCount(), 4);
    EXPECT_TRUE(SamePicture(m_service.Image(2), PartOf(Page(1), areas[0].region)));
    EXPECT_TRUE(SamePicture(m_service.Image(3), Page(0)));

    m_service.ChangeSettings([](SOperatorSettings& settings) { settings.tiffCompression = 4; });
    EXPECT_FAILS(m_service.GetSelectedAreaDocument(areas, Tiff, 80), ErrorCode::TiffFormatError);
}

TEST_F(ImageData, TheDisplayCopyIsJpegOnlyWhereThatSuitsIt) {
    const int32_t color = m_service.Add(MakeNoiseDib(600, 400));
    const int32_t bilevel = m_service.Add(MakeNoiseDib(600, 400, 1));
    // Without a requested encoding, a copy at full size is PNG and a reduced one JPEG. Tiff falls
    // back to PNG, as does JPEG for a bilevel image.
    const struct {
        int32_t number;
        DisplayRequest request;
        ImageFileType expected;
    } cases[] = {
        {color, {.maxWidth = 600, .maxHeight = 400}, Png},
        {color, {.maxWidth = 300, .maxHeight = 300}, Jpeg},
        {color, {.encoding = Jpeg, .maxWidth = 600, .maxHeight = 400}, Jpeg},
        {color, {.encoding = Bmp}, Bmp},
        {color, {.encoding = Tiff}, Png},
        {bilevel, {.encoding = Jpeg}, Png},
    };
    for (const auto& [number, request, expected] : cases) {
        EXPECT_EQ(DetectImageFormat(m_service.GetPng(number, request)), expected);
    }
    // Fitting 600 x 400 into 300 x 300 keeps the proportions and gives 300 x 200, with four bytes
    // for each pixel.
    EXPECT_EQ(m_service.GetPng(color, {.encoding = Rgba, .maxWidth = 300, .maxHeight = 300}).size(), 300u * 200 * 4);
}

TEST_F(ImageData, TheDisplayCopyShowsAPendingEditUntilItIsReverted) {
    using enum DisplayRequest::Edit;
    AddPages(1);
    // The editor is gone when the lambda returns, so the pending edit has to live in the image.
    const auto edit = [&](unsigned seed) {
        CCachedImageforEdit editor(m_service.GetImage(0));
        editor.GetImage();
        editor.UpdateEditedImage(Page(seed));
    };
    const auto shown = [&](DisplayRequest::Edit mode) {
        return m_service.LoadImageToDIBFromMem(m_service.GetPng(0, {.edit = mode, .encoding = Png}));
    };
    edit(1);
    EXPECT_TRUE(SamePicture(shown(Keep), Page(1)));
    EXPECT_TRUE(SamePicture(shown(Revert), Page(0)));
    edit(2);
    // CommitOnly returns no picture but makes the edit permanent. That is why the following Revert
    // shows page 2 and no longer page 0.
    EXPECT_FALSE(m_service.GetPng(0, {.edit = CommitOnly}));
    EXPECT_TRUE(SamePicture(shown(Revert), Page(2)));
}

}  // namespace
