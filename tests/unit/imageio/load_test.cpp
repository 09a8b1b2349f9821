/*
 * These tests load pictures from files and from memory and check what arrives in the image list,
 * which progress is reported and which event announces the end. The service records progress and
 * events as it works, and the tests read those records afterwards. Damaged, refused and
 * mislabelled input is covered too, with what must remain in the list after a failure. Updates
 * come last, as they decode in a similar way but replace the pixels of an existing image.
 */
#include "foundation/window_messages.h"
#include "samples.h"
#include "service_operator.h"

using enum ImageFileType;
using testing::ElementsAre;

namespace {

using Loading = ImageIoTest;

constexpr RgbQuad kRed = RgbQuad::FromHex(0xFF0000);

TEST_F(Loading, EachPageReachesTheServiceWithItsProgressAndThenTheFileIsAnnounced) {
    ASSERT_TRUE(m_service.LoadImage(Write("three.tif", Tiff, 3), ByExtension));
    ASSERT_EQ(m_service.GetImageCount(), 3);
    EXPECT_TRUE(SamePicture(m_service.Image(2), Page(2)));
    // The percentage is cut off and not rounded: two of three pages give 66.
    EXPECT_THAT(m_service.progress, ElementsAre("1/3 33", "2/3 66", "3/3 100"));
    EXPECT_THAT(m_service.postLoads, ElementsAre(testing::FieldsAre(m_folder.Path(), "three.tif", Tiff,
                                                                    ErrorCode::Success, "Successful.", true, false)));
}

// A window procedure is a plain function and cannot capture anything, so what it hears goes into a
// global that the test clears first.
std::vector<std::pair<WPARAM, LPARAM>> g_heard;

LRESULT CALLBACK Listen(HWND, UINT message, WPARAM page, LPARAM total) {
    if (message == WindowMessage::kProgress) g_heard.emplace_back(page, total);
    return 0;
}

TEST_F(Loading, TheProgressWindowHearsOfEachPage) {
    g_heard.clear();
    // A message-only window of a built-in class needs no registration and never appears. Its
    // procedure is then exchanged for Listen, which answers each message itself.
    const UniqueWindow window(::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ::SetWindowLongPtrW(window.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listen));

    m_service.SetProgressWindow(window.get());
    ASSERT_TRUE(m_service.LoadFromBytes(FileOf(Tiff, 2), Tiff));
    // The test runs no message loop, so the messages must have been delivered by the time the load
    // returns.
    EXPECT_THAT(g_heard, ElementsAre(std::pair(1, 2), std::pair(2, 2)));
}

TEST_F(Loading, AGifGivesAllItsFrames) {
    // The same three frames are loaded from a file and from memory, so images 0 to 2 and 3 to 5
    // repeat the same colours.
    ASSERT_TRUE(m_service.LoadImage(m_folder.Write("a.gif", SampleGif()), Gif));
    ASSERT_TRUE(m_service.LoadFromBytes(AsBytes(SampleGif()), Gif));
    ASSERT_EQ(m_service.GetImageCount(), 6);
    const uint32_t colors[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(SamePicture(m_service.Image(i), MakeSolidDib(4, 3, RgbQuad::FromHex(colors[i % 3])))) << i;
    }
}

// 4 x 3 pixels of blue whose corners are palette entry 0, red, which the graphic control block makes transparent.
std::string GifWithTransparentCorners() {
    std::string gif = "GIF89a";
    // GIF stores 16-bit numbers with the low byte first.
    const auto word = [&gif](uint16_t value) {
        gif += {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    word(4), word(3);
    // The explicit length is needed because the data contains zero bytes, at which a plain literal
    // would end.
    gif += std::string(
        "\x80\0\0"
        "\xFF\0\0"
        "\0\0\xFF",
        9);                                                          // a global table of red and blue
    gif += std::string("\x21\xF9\x04\x01\0\0\0\0", 8);               // entry 0 is transparent
    gif += '\x2C', word(0), word(0), word(4), word(3), gif += '\0';  // the image, at the origin

    // LZW with codes of three bits: a clear code after every two pixels keeps the table from growing wider.
    constexpr int kClear = 4, kEnd = 5, kCodeBits = 3;
    std::vector<int> codes{kClear};
    // Three rows of four pixels, where 0 stands at the two ends of the first and the last row.
    const int pixels[] = {0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0};
    for (size_t i = 0; i < std::size(pixels); i += 2)
        codes.insert(codes.end(), {pixels[i], pixels[i + 1], kClear});
    codes.push_back(kEnd);
    std::string data;
    // Codes are packed from the lowest bit of each byte upwards and may cross into the next one.
    // The first three, 4, 0 and 1, give 0x44 for the first byte. Twenty codes of three bits are 60
    // bits and fill eight bytes.
    for (size_t bit = 0; bit < codes.size() * kCodeBits; ++bit) {
        if (bit % 8 == 0) data += '\0';
        if ((codes[bit / kCodeBits] >> (bit % kCodeBits)) & 1) data.back() |= static_cast<char>(1 << (bit % 8));
    }
    // The smallest code size comes first, then one block led by its length and closed by an empty
    // block. The length is a single byte, so the data must not exceed 255 bytes.
    gif += '\x02', gif += static_cast<char>(data.size()), gif += data, gif += '\0';
    return gif + ';';
}

TEST_F(Loading, TransparentGifPixelsLieOnWhite) {
    ASSERT_TRUE(m_service.LoadFromBytes(AsBytes(GifWithTransparentCorners()), Gif));
    ASSERT_TRUE(m_service.LoadImage(m_folder.Write("corners.gif", GifWithTransparentCorners()), Gif));
    // A loader that ignored the transparency would show red corners here, not white ones.
    const GlobalBlock expected = MakeColorDib(4, 3, [](int x, int y) {
        const bool corner = (x == 0 || x == 3) && (y == 0 || y == 2);
        return RgbQuad::FromHex(corner ? 0xFFFFFF : 0x0000FF);
    });
    EXPECT_TRUE(SamePicture(m_service.Image(0), expected));
    EXPECT_TRUE(SamePicture(m_service.Image(1), expected));
}

TEST_F(Loading, TheContentDecidesWhileTheEventKeepsTheLoadersType) {
    ASSERT_TRUE(m_service.LoadImage(m_folder.Write("a.jp2", SampleJpeg2000()), Jpeg2000));
    ASSERT_TRUE(m_service.LoadImage(Write("png.tif", Png), Tiff));
    EXPECT_TRUE(SamePicture(m_service.Image(0), MakeSolidDib(4, 3, kRed)));
    EXPECT_TRUE(SamePicture(m_service.Image(1), Page(0)));
    // The events name Tiff for both files, although one holds JPEG 2000 and the other PNG. The
    // type in an event therefore does not tell what the file contained.
    EXPECT_EQ(m_service.postLoads.at(0).type, Tiff);
    EXPECT_EQ(m_service.postLoads.at(1).type, Tiff);
}

TEST_F(Loading, ADamagedFileGetsAnErrorAndAddsNothing) {
    // Sixty bytes keep the signature of the format but cut the picture short, so the failure comes
    // from decoding and not from recognition.
    const auto head = [](ImageFileType type) { return std::string(AsText(FileOf(type)).substr(0, 60)); };
    const struct {
        const char* name;
        std::string content;
        ErrorCode code;
    } cases[] = {
        {"a.bmp", head(Bmp), ErrorCode::ImageReadError},
        {"a.jpg", head(Jpeg), ErrorCode::ImageReadError},
        {"a.png", head(Png), ErrorCode::ImageReadError},
        {"a.tif", head(Tiff), ErrorCode::ImageReadError},
        {"a.jp2", SampleJpeg2000().substr(0, 60), ErrorCode::ImageReadError},
        {"b.png", "", ErrorCode::ImageReadError},
        {"b.tif", "II*", ErrorCode::FileReadError},
        {"b.gif", "no image at all", ErrorCode::ImageReadError},
        {"a.txt", head(Bmp), ErrorCode::UnrecognizedExtension},
    };
    for (const auto& [name, content, code] : cases) {
        SCOPED_TRACE(name);
        // Clearing the record lets the check below prove that each failed load is announced
        // exactly once, with its own code.
        m_service.postLoads.clear();
        EXPECT_FAILS(m_service.LoadImage(m_folder.Write(name, content), ByExtension), code);
        EXPECT_THAT(m_service.postLoads, ElementsAre(testing::Field(&SPostLoadEvent::error, code)));
    }
    EXPECT_FALSE(m_service.LoadImage(m_folder.Write("a.gif", SampleGif().substr(0, 16)), Gif));
    EXPECT_THAT(m_service.GetErrorText(), testing::HasSubstr("GDI+"));
    EXPECT_FAILS(m_service.LoadImage(m_folder / "missing.png", Png), ErrorCode::CannotFindFile);
    // The file exists, left by the table above, so it is the requested type that is refused.
    EXPECT_FAILS(m_service.LoadImage(m_folder / "a.png", Text), ErrorCode::FormatNotSupported);
    EXPECT_EQ(m_service.GetImageCount(), 0);
}

TEST_F(Loading, ARefusedPageEndsTheLoadWithItsCodeAndKeepsThoseBefore) {
    const std::pair<ImageFileType, std::string> files[] = {{Tiff, std::string(AsText(FileOf(Tiff, 3)))},
                                                           {Gif, SampleGif()}};
    for (const auto& [type, file] : files) {
        // This list takes one image and refuses the next. The page accepted before the refusal
        // stays, so a failed load is not rolled back.
        LimitedOperator list(1);
        EXPECT_FALSE(list.LoadFromBytes(AsBytes(file), type));
        EXPECT_EQ(list.GetErrorCode(), ErrorCode::MemoryLimitExceeded);
        EXPECT_EQ(list.GetImageCount(), 1);
    }
}

TEST_F(Loading, NewImagesLoseTheirAlphaAndNonsenseIsRefused) {
    m_service.Add(std::move(AllocateDib({2, 2, 32}).block));
    EXPECT_EQ(m_service.GetImageInfo(0)->biBitCount, 24);
    // A hundred zero bytes are large enough for a header but do not form one.
    EXPECT_FAILS(m_service.AddImage({GlobalBlock::AllocateZeroed(100)}), ErrorCode::FormatNotSupported);
}

TEST_F(Loading, AnUpdateReplacesThePixelsOfOneImageByOnePage) {
    m_service.Add(Page(7));
    const int32_t id = m_service.GetImage(0)->Id();
    EXPECT_FAILS(m_service.UpdateImageWithDll(0, FileOf(Tiff, 3), Tiff), ErrorCode::MultipleImageUpdate);
    EXPECT_FAILS(m_service.UpdateImageWithDll(0, AsBytes("BM damaged"), Bmp), ErrorCode::ImageReadError);
    EXPECT_FAILS(m_service.UpdateImageWithDll(1, FileOf(Png), Png), ErrorCode::InvalidIndex);
    // None of the three refusals may have touched the image, not even the one whose data was sound
    // but whose index was wrong.
    EXPECT_TRUE(SamePicture(m_service.Image(0), Page(7)));

    ASSERT_TRUE(m_service.UpdateImageWithDll(0, FileOf(Png), Png));
    EXPECT_TRUE(SamePicture(m_service.Image(0), Page(0)));
    // Raw pixels carry no size of their own, so width and height are passed along. The bytes run
    // red, green, blue, alpha.
    const uint8_t redPixel[] = {255, 0, 0, 255};
    ASSERT_TRUE(m_service.UpdateImageWithDll(0, redPixel, Rgba, {.width = 1, .height = 1}));
    EXPECT_TRUE(SamePicture(m_service.Image(0), MakeSolidDib(1, 1, kRed)));
    // The update changes the pixels within the same entry: the id stays and no image is added.
    EXPECT_EQ(m_service.GetImage(0)->Id(), id);
    EXPECT_EQ(m_service.GetImageCount(), 1);
}

}  // namespace
