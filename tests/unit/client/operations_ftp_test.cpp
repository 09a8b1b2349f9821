// What comes before and after a transfer. The transfers themselves are in tests/e2e/test_ftp.py.
#include "operations_fixture.h"
#include "support/service_home.h"

namespace {

TEST(OperationsDownload, TheContentDecidesTheDecoderAndTheRequestTheError) {
    TestOperations operations;
    operations.Add(MakeNoiseDib(16, 8));
    // The bytes are PNG although JPEG is asked for, and they still decode: the requested type does
    // not choose the decoder.
    ASSERT_TRUE(operations.DownloadImage(operations.SaveAsPNGToMemory(0), ImageFileType::Jpeg));
    EXPECT_TRUE(SamePicture(operations.Image(1), operations.Image(0)));

    using enum ImageFileType;
    const std::pair<ImageFileType, int32_t> cases[] = {
        {Bmp, -1090}, {Jpeg, -1071}, {Tiff, -1081}, {Png, -1100}, {Pdf, -1200}};
    // 99 question marks match no image format, so only the requested type is left to choose the
    // error code.
    for (const auto& [type, code] : cases) {
        EXPECT_TRUE(
            operations.FailedWith(operations.DownloadImage(AsBytes(std::string(99, '?')), type), ErrorCode{code}));
    }
    EXPECT_EQ(operations.GetImageCount(), 2);
}

TEST(OperationsDownload, ABmpIsReadFromItsPixelOffsetAndRefusedWhenItIsShort) {
    TestOperations operations;
    operations.Add(MakeNoiseDib(16, 8));
    std::string bmp(AsText(operations.SaveAsBMPToMemory(0)));
    // Changes only the low byte of the little-endian bfOffBits, so the offset has to fit in a
    // char: 54, for instance, becomes 60.
    char& pixelOffset = bmp[offsetof(BITMAPFILEHEADER, bfOffBits)];
    // exchange hands back the old offset, which is where the six characters of the gap go, so the
    // pixels start at the new one. The insertion may move the string's buffer, so pixelOffset must
    // not be used after it.
    const size_t gapAt = std::exchange(pixelOffset, pixelOffset + 6);
    bmp.insert(gapAt, "(gap) ");

    ASSERT_TRUE(operations.DownloadImage(AsBytes(bmp), ImageFileType::Bmp));
    EXPECT_TRUE(SamePicture(operations.Image(1), operations.Image(0)));
    // The headers are intact but promise more pixels than are left.
    bmp.resize(bmp.size() / 2);
    EXPECT_TRUE(
        operations.FailedWith(operations.DownloadImage(AsBytes(bmp), ImageFileType::Bmp), ErrorCode::BmpFormatError));
    EXPECT_EQ(operations.GetImageCount(), 2);
}

// An upload refused for its size has been encoded, and has not connected.
TEST(OperationsUpload, ARefusedDocumentLeavesNoTemporaryFileAndShowsNoDialog) {
    // Claims 2^40 bytes in use as soon as the list holds an image, and notes each file that exists
    // at the time of OnPostLoad.
    struct ShortOfMemory : TestOperations {
        std::vector<std::string> written;

        uint64_t GetMemoryUsed() const override { return GetImageListState().count ? uint64_t{1} << 40 : 0; }
        void OnPostLoad(const std::string& folder, const std::string& name, ImageFileType) override {
            if (IsExistingFile(JoinPath(folder, name))) written.push_back(JoinPath(folder, name));
        }
    };
    const ServiceHome home;
    home.Install("QVCodecx64.dll");
    ShortOfMemory operations;
    operations.Add(MakeNoiseDib(16, 8));
    operations.ChangeSettings([](SOperatorSettings& settings) { settings.showFileDialog = true; });
    operations.SetMaxUploadImageSize(10);

    EXPECT_TRUE(operations.FailedWith(operations.FTPUploadAllAsPDF({"127.0.0.1", "a.pdf"}), ErrorCode::UploadTooLarge));
    EXPECT_TRUE(operations.FailedWith(operations.FTPUploadAllAsMultiPageTIFF({"127.0.0.1", "a.tif"}),
                                      ErrorCode::UploadTooLarge));
    // Two entries, one per upload, prove that the files did exist; without that count, an empty
    // list would pass the second condition.
    EXPECT_THAT(operations.written,
                testing::AllOf(testing::SizeIs(2), testing::Each(testing::Not(testing::Truly(IsExistingFile)))));
}

}  // namespace
