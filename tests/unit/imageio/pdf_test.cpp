/*
 * These tests save images as PDF and load them again, using the PDF module through the service.
 * The fixture selects lossless compression, so pages can be compared pixel by pixel. Several tests
 * check that the error of the module reaches the caller and that a failure leaves the list or the
 * existing file as it should. The last two look at pages handed over already encoded, and at a
 * document that is saved unchanged from a kept copy.
 */
#include <corvantis/pdf.h>

#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "imageio/kept_pdf.h"
#include "service_operator.h"
#include "support/service_home.h"

using enum ImageFileType;
using testing::ElementsAre;

namespace {

class Pdfs : public ImageIoTest {
protected:
    Pdfs() {
        m_service.ChangeSettings([](SOperatorSettings& settings) { settings.pdfCompression = kLosslessPdf; });
    }

    // A separate operator makes the file, so neither its image nor its password enters the service
    // under test.
    static GlobalBlock EncryptedPdf() {
        CImageOperator maker;
        maker.AddImage({Page(0)});
        return maker.SaveAsPDFToMemory(kAllImages, {.settings = R"({"password":"secret","compression":3})"});
    }
};

TEST_F(Pdfs, EveryDepthAndTheDocumentInformationComeBack) {
    const int depths[] = {1, 4, 8, 24};
    for (const int bitCount : depths) {
        m_service.Add(Page(1, bitCount));
    }
    m_service.ChangeSettings([](SOperatorSettings& settings) { settings.pdfInfo.title = "Überblick"; });
    const std::string path = m_folder / "扫描.pdf";
    ASSERT_TRUE(m_service.SaveAsPDFFile(path, kAllImages));
    // Each image is fetched once and in order. The check stands before the second save, which
    // would fetch them again.
    EXPECT_THAT(m_service.fetched, ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(m_service.PDFPageCount(path), 4u);
    EXPECT_EQ(m_service.PDFRasterizationRequired(path), false);

    ServiceOperator reader;
    ASSERT_TRUE(reader.LoadImage(path, Pdf));
    ASSERT_TRUE(reader.ConvertToDIBAndSetImg(m_service.SaveAsPDFToMemory(kAllImages), Pdf));
    // Four pages come from the file and four from memory, so i % 4 finds the depth of either copy.
    ASSERT_EQ(reader.GetImageCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(SamePicture(reader.Image(i), Page(1, depths[i % 4]))) << i;
    }
    // Loading also carries the title of the document into the settings of the reader.
    EXPECT_EQ(reader.GetSettings().pdfInfo.title, "Überblick");
    EXPECT_EQ(reader.progress.at(0), "1/4 25");
}

TEST_F(Pdfs, ADownloadThatNeedsNoRenderingStaysInTheService) {
    m_service.SetPDFConvertMode(2);
    ASSERT_TRUE(m_service.ConvertToDIBAndSetImg(FileOf(Pdf, 2), Pdf));
    EXPECT_EQ(m_service.GetImageCount(), 2);
    EXPECT_TRUE(m_service.sent.empty());
}

TEST_F(Pdfs, TheModulesReasonReachesTheService) {
    const std::string encrypted = m_folder.Write("locked.pdf", AsText(EncryptedPdf()));
    EXPECT_FAILS(m_service.ConvertPDFFileToImages(encrypted), ErrorCode::PdfPasswordRefused);
    EXPECT_THAT(m_service.GetErrorText(), testing::HasSubstr("encrypted"));
    // For the same locked file this call reports the general module error, not the refused
    // password.
    EXPECT_FAILS(m_service.PDFRasterizationRequired(encrypted), ErrorCode::PdfModuleFailed);
    EXPECT_FAILS(m_service.LoadImage(m_folder.Write("bad.pdf", "%PDF-1.4 and nothing else"), Pdf),
                 ErrorCode::PdfModuleFailed);
    EXPECT_THAT(m_service.GetErrorText(), testing::StartsWith("Failed to load pdf("));
    EXPECT_EQ(m_service.GetImageCount(), 0);

    // The password is remembered by the service, as the calls below have no parameter for it.
    m_service.SetPDFPassword("secret");
    EXPECT_TRUE(m_service.ConvertPDFFileToImages(encrypted));
    EXPECT_TRUE(m_service.PDFType(encrypted));
}

TEST_F(Pdfs, ARefusedPageFailsTheLoadAndIsNotCounted) {
    LimitedOperator list(1);
    EXPECT_FALSE(list.LoadFromBytes(FileOf(Pdf, 3), Pdf));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::MemoryLimitExceeded);
    EXPECT_EQ(list.GetImageCount(), 1);
    // The record keeps both numbers: one page was accepted out of the three in the document.
    EXPECT_EQ(list.GetLoadSourceInfo(), R"([{"pages":1,"totalPage":3}])");
}

TEST_F(Pdfs, AFailedSaveLeavesTheExistingFileAndIsStillAnnounced) {
    AddPages(2);
    const std::string path = m_folder.Write("a.pdf", "old");
    // Withholding the second image makes the save fail after it has begun, with the first page
    // already available.
    m_service.withheldImage = 1;
    EXPECT_FAILS(m_service.SaveAsPDFFile(path, kAllImages), ErrorCode::PdfModuleFailed);
    EXPECT_EQ(m_service.postLoads.at(0).error, ErrorCode::PdfModuleFailed);
    EXPECT_EQ(ReadTestFile(path), "old");
    // No partly written file may remain beside the old one.
    EXPECT_THAT(FileNames(), ElementsAre("a.pdf"));
}

TEST_F(Pdfs, AnUpdateTakesTheOnlyPage) {
    m_service.Add(Page(7));
    EXPECT_FAILS(m_service.UpdateImageFromPDF(0, FileOf(Pdf, 2)), ErrorCode::MultipleImageUpdate);
    EXPECT_FAILS(m_service.UpdateImageFromPDF(0, EncryptedPdf()), ErrorCode::PdfModuleFailed);
    EXPECT_FAILS(m_service.UpdateImageFromPDF(1, FileOf(Pdf)), ErrorCode::InvalidIndex);
    EXPECT_TRUE(SamePicture(m_service.Image(0), Page(7)));

    // Here the password travels in the settings of this one call.
    ASSERT_TRUE(m_service.UpdateImageFromPDF(0, EncryptedPdf(), R"({"password":"secret"})"));
    EXPECT_TRUE(SamePicture(m_service.Image(0), Page(0)));
}

TEST_F(Pdfs, AnotherModulesEncodedPageIsDecodedMeasuredAndTurned) {
    const GlobalBlock bmp = m_service.SaveAsBMPFromDIB(AllocateDib({.width = 96, .height = 48}).block);
    // A quarter turn swaps the sides, so a picture of 96 x 48 becomes 48 wide.
    SPageRecord page{.rotation = 90, .data = bmp, .dataType = PDFCORE_IMAGE_BMP};
    CImage turned;
    ASSERT_TRUE(m_service.DecodePdfPage(page, turned));
    EXPECT_EQ(turned.GetWidth(), 48);

    const GlobalBlock dib = AllocateDib({.width = 96, .height = 72}).block;
    page = {.data = dib, .dataType = PDFCORE_IMAGE_DIB, .pageWidth = 72, .pageHeight = 72};
    CImage measured;
    ASSERT_TRUE(m_service.DecodePdfPage(page, measured));
    // Setting the resolution needs a copy of its own. The block that came with the page must keep
    // its default values, as checked below.
    EXPECT_FALSE(measured.IsBorrowed());
    EXPECT_EQ(measured.Dib().XDpi(), 90);
    EXPECT_EQ(measured.Dib().YDpi(), 72);
    EXPECT_EQ(ViewOf(dib).XDpi(), kDefaultDpi);

    // A page that is all that already is not copied.
    const int32_t resolution = PelsPerMeterFromDpi(90);
    const GlobalBlock ready =
        AllocateDib({.width = 96, .height = 72, .xPelsPerMeter = resolution, .yPelsPerMeter = resolution}).block;
    page = {.data = ready, .dataType = PDFCORE_IMAGE_DIB, .pageWidth = 72, .pageHeight = 72};
    CImage borrowed;
    ASSERT_TRUE(m_service.DecodePdfPage(page, borrowed));
    EXPECT_TRUE(borrowed.IsBorrowed());
    // A borrowed image points into the block of the page, so that block has to outlive it.
    EXPECT_EQ(borrowed.Dib().Bytes().data(), ready.data());

    CImage failed;
    // The data is now a BMP file while the type still says DIB. The stated type is believed and
    // the content is not examined for another one.
    page.data = bmp;
    EXPECT_FAILS(m_service.DecodePdfPage(page, failed), ErrorCode::FormatNotSupported);
    page.dataType = 5;
    EXPECT_FAILS(m_service.DecodePdfPage(page, failed), ErrorCode::UnrecognizedExtension);
}

TEST_F(Pdfs, AnUnchangedDocumentIsSavedFromItsKeptCopy) {
    const std::string path = Write("a.pdf", Pdf, 2);  // which loads the module before the home changes
    const std::string original = ReadTestFile(path);
    const ServiceHome home;
    m_service.SetImageIdMode(true);
    ASSERT_TRUE(m_service.LoadImage(path, Pdf, R"({"preserveUnmodifiedOnSave":true})"));
    // The source information is handed back to the service after the load, which ties the new
    // images to their document before the save.
    m_service.BuildNewImagesSourceInfo(m_service.GetLoadSourceInfo());

    const Json::Value document = ParseJsonString(m_service.GetLoadSourceInfo()).value()[0];
    EXPECT_THAT(document.getMemberNames(), ElementsAre("deleteAnnots", "password", "source", "totalPage"));
    const std::string copy = document["source"].asString();
    // The kept copy is not stored as readable PDF, so its path cannot be opened as a document.
    EXPECT_FALSE(ContainsText(ReadTestFile(copy), "%PDF"));
    // The copy is bound to its file name: the same bytes under another name do not give the
    // document back.
    EXPECT_NE(AsText(LoadTempPdfFile(home.Write("temp\\pdf\\renamed", ReadTestFile(copy)))), original);

    ASSERT_TRUE(m_service.SaveAsPDFFile(m_folder / "b.pdf", kAllImages));
    // Equal bytes prove that the document was not built anew, since any new encoding would hardly
    // match the original exactly.
    EXPECT_EQ(ReadTestFile(m_folder / "b.pdf"), original);
    // Either of the first two settings forces a newly built document. In the third,
    // keepOriginalPdf is a text and not a boolean, so it does not count as false and the original
    // is kept.
    const std::pair<const char*, bool> cases[] = {{R"({"keepOriginalPdf":false})", false},
                                                  {R"({"pageType":1})", false},
                                                  {R"({"keepOriginalPdf":"no","ocrOutputFormat":7})", true}};
    for (const auto& [settings, kept] : cases) {
        const GlobalBlock saved = m_service.SaveAsPDFToMemory(kAllImages, {settings});
        ASSERT_TRUE(saved) << settings;
        EXPECT_EQ(AsText(saved) == original, kept) << settings;
    }
}

}  // namespace
