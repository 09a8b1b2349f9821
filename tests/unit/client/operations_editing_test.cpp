/*
 * Runs the client's operations in this process: a test adds generated bitmaps, calls an operation,
 * then checks the pixels, the error code or a returned value. Images are addressed by a zero-based
 * number in the order they were added. FailedWith receives the operation's result as an argument,
 * so the call has finished before the error code is read; another operation in between could
 * change that code. Where a result is a number or an optional, the test first turns it into a
 * bool.
 */
#include <thread>

#include "operations_fixture.h"
#include "support/service_home.h"

namespace {

constexpr RECT kMark{20, 10, 60, 30};

TEST(OperationsEditing, RefusedEditsLeaveTheImageAndSayWhy) {
    TestOperations operations;
    operations.Add(MakeNoiseDib(16, 8));

    EXPECT_TRUE(operations.FailedWith(operations.ChangeBitDepth(0, 16, false), ErrorCode::InvalidValue));
    // With a single image in the list, 1 is the first number out of range.
    EXPECT_TRUE(operations.FailedWith(operations.Flip(1), ErrorCode::InvalidIndex));
    EXPECT_TRUE(operations.FailedWith(operations.GetImageSize(1, -1, -1) != -1, ErrorCode::InvalidIndex));
    EXPECT_TRUE(SameDib(operations.Image(0), MakeNoiseDib(16, 8)));
}

TEST(OperationsEditing, UncoveredPixelsGetTheFillColor) {
    TestOperations operations;
    // RGB() builds a COLORREF with red in the low byte, while FromHex(0xFF8000) below has red in
    // the high byte. Orange has different red and blue levels, so swapping the two would show.
    operations.SetBackgroundFillColor(RGB(255, 128, 0));
    for (int i = 0; i < 3; ++i) {
        operations.Add(MakeSolidDib(40, 40, kBlack));
    }
    // Each operation uncovers the top right corner in its own way and leaves (20, 20) black. Erase
    // clears columns 30 to 39 of rows 0 to 9, the wider image gains columns 40 to 49, and a 45
    // degree turn within 40 by 40 pulls the corners inwards.
    ASSERT_TRUE(operations.Erase(0, {30, 0, 40, 10}));
    ASSERT_TRUE(operations.SetImageWidth(1, 50));
    ASSERT_TRUE(operations.Rotate(2, 45, /*keepSize=*/true));

    for (int32_t number = 0; number < 3; ++number) {
        const GlobalBlock image = operations.Image(number);
        EXPECT_EQ(PixelAt(ViewOf(image), ViewOf(image).Width() - 1, 0), RgbQuad::FromHex(0xFF8000)) << number;
        EXPECT_EQ(PixelAt(ViewOf(image), 20, 20), kBlack) << number;
    }
}

TEST(OperationsEditing, TextIsDrawnInTheFontThatWasCreated) {
    TestOperations operations;
    const auto inkAtHeight = [&](LONG height) {
        // Starts from an empty list, so that number 0 is the fresh white page on each call.
        operations.RemoveAllImages();
        operations.Add(MakeSolidDib(200, 80, kWhite));
        // The 100 letters exceed LOGFONT's lfFaceName, which holds 32 characters with its
        // terminator; creating the font has to succeed all the same.
        EXPECT_TRUE(operations.CreateTextFont({.lfHeight = height}, std::string(100, 'A')));
        EXPECT_TRUE(operations.AddText(0, 0, 0, "Héllo", {}));
        const GlobalBlock image = operations.Image(0);
        // Counts dark bytes rather than pixels, which is enough for comparing two pages of the
        // same size and depth.
        return std::ranges::count_if(ViewOf(image).Bits(), [](uint8_t level) { return level < 128; });
    };
    // Five times the height gives roughly 25 times the inked area, so a factor of 4 leaves ample
    // room for rendering differences. If the created font were ignored, both counts would be about
    // equal.
    EXPECT_GT(inkAtHeight(60), 4 * inkAtHeight(12));
}

TEST(OperationsEditing, ModuleResultsAreStoredTheRightWayUp) {
    TestOperations operations;
    // The mark lies near the top, in rows 10 to 13 of 90. A result stored upside down would have
    // it in rows 76 to 79, so the picture comparison would fail.
    const GlobalBlock page = MakeMarkedPage(120, 90, {20, 10, 60, 14});
    operations.Add(page.Clone());
    operations.Add(page.Clone());

    ASSERT_TRUE(operations.ConvertToBWWithModule(0, "0;128"));
    EXPECT_EQ(operations.GetImageHeader(0).biBitCount, 1);
    EXPECT_TRUE(SamePicture(operations.Image(0), page));

    // The four corners outline the top left 100 by 50 pixels, so the mark keeps its place. Upside
    // down, its rows 10 to 13 would become 36 to 39 of 50; hence row 12 has to be black and row 38
    // white.
    ASSERT_TRUE(operations.Perspective(1, {0, 0, 100, 0, 100, 50, 0, 50}));
    const GlobalBlock corrected = operations.Image(1);
    EXPECT_EQ(PixelAt(ViewOf(corrected), 40, 12), kBlack);
    EXPECT_EQ(PixelAt(ViewOf(corrected), 40, 38), kWhite);
}

TEST(OperationsEditing, AMissingModuleIsAFailure) {
    // Nothing is installed in this home, so there is no module to load. It is declared before the
    // operations and therefore outlives them.
    const ServiceHome homeWithoutModules;
    TestOperations operations;
    operations.Add(MakeSolidDib(64, 64, kWhite));

    constexpr ErrorCode kMissing = ErrorCode::ImageProcessModuleLoadFailed;
    EXPECT_TRUE(operations.FailedWith(operations.ConvertToBWWithModule(0, "0;128"), kMissing));
    EXPECT_TRUE(operations.FailedWith(operations.IsBlankImage2(0, 30, 20), kMissing));
    EXPECT_TRUE(operations.IsBlankImage(0, kWholeImage, /*mode=*/50)) << "the filter decides in its place";
}

TEST(OperationsEditing, AutoCropCutsNewImagesToTheirContentAndKeepsBlankOnes) {
    TestOperations operations;
    // Has to come before Add, because images are cropped as they enter the list.
    ASSERT_TRUE(operations.SetAutoCropMethod(1));
    // The refused value must not replace method 1, which the cropping below still relies on.
    EXPECT_TRUE(operations.FailedWith(operations.SetAutoCropMethod(2), ErrorCode::ValueOutOfRange));

    operations.Add(MakeMarkedPage(200, 100, kMark));
    operations.Add(MakeSolidDib(200, 100, kWhite));

    const GlobalBlock cropped = operations.Image(0);
    // The mark spans 60 - 20 = 40 columns and 30 - 10 = 20 rows; the cut may be off by up to 4
    // pixels.
    EXPECT_NEAR(ViewOf(cropped).Width(), 40, 4);
    EXPECT_NEAR(ViewOf(cropped).Height(), 20, 4);
    EXPECT_EQ(PixelAt(ViewOf(cropped), 20, 10), kBlack);
    // A blank page has no content to cut to, so it keeps its full width.
    EXPECT_EQ(operations.GetImageHeader(1).biWidth, 200);
}

TEST(OperationsPageTests, TheBlankTestUsesTheSettingsAndKeepsItsMeasure) {
    TestOperations operations;
    operations.Add(MakeMarkedPage(200, 100, kMark));

    // False together with Success is a verdict, "not blank", and not a failure. The bad index at
    // the end also gives false, and only the error code tells the two apart.
    EXPECT_TRUE(operations.FailedWith(operations.IsBlankImage(0, kWholeImage, 0), ErrorCode::Success));
    EXPECT_GT(operations.GetBlankImageCurrentStdDev(), 1);
    // This quarter of the page does not touch the mark, so it is plain white and its deviation is
    // exactly 0. That also shows that the measure is replaced by each test.
    EXPECT_TRUE(operations.IsBlankImage(0, {100, 50, 200, 100}, /*mode=*/1));
    EXPECT_EQ(operations.GetBlankImageCurrentStdDev(), 0);

    // Values above 100 are cut down to 100 and not refused. The marked page, not blank before,
    // passes under this limit.
    operations.SetBlankImageMaxStdDev(150);
    EXPECT_EQ(operations.GetBlankImageMaxStdDev(), 100);
    EXPECT_TRUE(operations.IsBlankImage(0, kWholeImage, 0));
    EXPECT_TRUE(operations.FailedWith(operations.IsBlankImage(3, kWholeImage, 0), ErrorCode::InvalidIndex));
}

TEST(OperationsBackground, TheCallersWindowsStayAliveAndTheErrorComesBackToIt) {
    // Notes which thread reports the error and what is announced after the operation. The override
    // still passes the code on to the base, since FailedWith reads it from there.
    struct Watcher : TestOperations {
        std::thread::id errorThread;
        std::optional<ErrorCode> announced;

        void SetErrorCode(ErrorCode code, int32_t subCode) override {
            errorThread = std::this_thread::get_id();
            TestOperations::SetErrorCode(code, subCode);
        }
        void OnAfterOperate(std::optional<MemberId>, ErrorCode code) override { announced = code; }
    } operations;
    const UniqueWindow window(::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));

    // The window belongs to this thread, so a message sent from the worker waits until this thread
    // handles it. If RunInBackground blocked without pumping messages, both threads would wait for
    // each other forever.
    const bool succeeded = operations.RunInBackground(MemberId::IsBlankImage, [&] {
        ::SendMessageW(window.get(), WM_NULL, 0, 0);  // returns only if the caller pumps
        return ErrorCode::LowMemory;
    });
    EXPECT_TRUE(operations.FailedWith(succeeded, ErrorCode::LowMemory));
    EXPECT_EQ(operations.errorThread, std::this_thread::get_id());
    EXPECT_EQ(operations.announced, ErrorCode::LowMemory);

    // The return type is spelled out because a body that only throws would be deduced as void.
    const auto fail = []() -> ErrorCode { throw std::bad_alloc(); };
    // An exception in the work is not turned into an error code; it is thrown again on the
    // caller's side.
    EXPECT_THROW(operations.RunInBackground(MemberId::IsBlankImage, fail), std::bad_alloc);
}

TEST(OperationsSettings, TiffTagsAreReplacedByTheirIdUntilTheSlotsRunOut) {
    TestOperations operations;
    for (uint32_t tag = 1; tag <= SOperatorSettings::kTiffTagSlots; ++tag) {
        ASSERT_TRUE(operations.SetTiffCustomTag(tag, "ab", /*isBase64=*/false));
    }
    // Works as a new tag only while kTiffTagSlots is below 33; otherwise the loop has already
    // stored it.
    EXPECT_TRUE(operations.FailedWith(operations.SetTiffCustomTag(33, "ab", false), ErrorCode::ValueOutOfRange));
    // Tag 2 already has a slot, so it can be replaced even when all slots are taken.
    EXPECT_TRUE(operations.SetTiffCustomTag(2, "AAEC", /*isBase64=*/true));

    // Plain text is stored with a terminating zero, while decoded Base64 is stored as it is:
    // "AAEC" gives the bytes 0, 1, 2.
    EXPECT_THAT(operations.GetSettings().tiffTags[0].value, testing::ElementsAre('a', 'b', 0));
    EXPECT_THAT(operations.GetSettings().tiffTags[1].value, testing::ElementsAre(0, 1, 2));
    operations.ClearTiffCustomTag();
    EXPECT_TRUE(operations.SetTiffCustomTag(33, "ab", false));
}

TEST(OperationsDocuments, APageOfAPdfIsAPdfOfItsOwn) {
    TestOperations operations;
    operations.Add(MakeNoiseDib(16, 8));
    operations.Add(MakeNoiseDib(24, 8));
    const GlobalBlock pdf = operations.SaveAsPDFToMemory(kAllImages);
    EXPECT_EQ(operations.GetPDFPageCount(pdf, ""), 2);

    // Pages count from 0, so this is the second one, recognizable by its width of 24.
    const GlobalBlock second = operations.GetPDFPageImage(pdf, "", 1);
    ASSERT_TRUE(operations.LoadFromBytes(second, ImageFileType::Pdf));
    // Two images were there already; a third and no fourth shows that the extracted PDF has one
    // page.
    ASSERT_EQ(operations.GetImageCount(), 3);
    EXPECT_EQ(operations.GetImageHeader(2).biWidth, 24);

    // A bare signature with no document behind it gets as far as the PDF module, and the failure
    // comes back as -1.
    EXPECT_TRUE(
        operations.FailedWith(operations.GetPDFPageCount(AsBytes("%PDF-"), "") != -1, ErrorCode::PdfModuleFailed));
    EXPECT_NE(operations.GetErrorText(), "");
}

TEST(OperationsDocuments, AnAddOnsVersionIsThatOfItsFile) {
    const ServiceHome home;
    TestOperations operations;
    // A known add-on that is not installed gives an empty text, which is not a failure. An unknown
    // name, as at the end, gives no value at all.
    EXPECT_EQ(operations.GetAddOnVersion("PDF", std::nullopt), "");
    home.Install("QVCodecx64.dll");
    EXPECT_THAT(*operations.GetAddOnVersion("PDF", std::nullopt), testing::ContainsRegex("^\\d"));
    EXPECT_TRUE(operations.FailedWith(operations.GetAddOnVersion("fax", "x.dll").has_value(), ErrorCode::InvalidValue));
}

}  // namespace
