// Images on their way into the client, within its list, and out of it.
#include "client/index_list.h"
#include "foundation/base64.h"
#include "foundation/blowfish.h"
#include "foundation/json_members.h"
#include "support/temp_folder.h"
#include "test_client.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;
using testing::SizeIs;
using enum ImageFileType;

using ClientImages = ClientTest;

// ---- The list ----

TEST_F(ClientImages, AnEmptyIndexListIsTheSelectionOrElseTheCurrentImage) {
    EXPECT_THAT(m_client.ResolveIndexList(""), Optional(IsEmpty()));
    m_client.SetImageIdMode(true);
    const std::vector<int32_t> ids = m_client.AddPages(3);
    m_client.SetCurrentImage(1);
    EXPECT_THAT(m_client.ResolveIndexList(""), Optional(ElementsAre(ids[1])));
    EXPECT_THAT(m_client.ResolveIndexList("2, 1 ,-1"), Optional(ElementsAre(2, 1, -1)));
    // An entry that is no number would stand for no image, and alone for all of them.
    for (const char* unreadable : {"x", "2,1a", "2,,1", "4294967296", "0x1", "1.5"}) {
        EXPECT_EQ(m_client.ResolveIndexList(unreadable), std::nullopt) << unreadable;
        EXPECT_EQ(m_client.Error(), -2201) << unreadable;
    }

    EXPECT_FALSE(m_client.SetSelectedImagesCount(9));
    EXPECT_EQ(m_client.Error(), -1034);
    EXPECT_EQ(m_client.GetSelectedImagesCount(), 3);
    EXPECT_TRUE(m_client.SetSelectedImagesCount(2));
    EXPECT_TRUE(m_client.SetSelectedImageIndex(0, ids[2]) && m_client.SetSelectedImageIndex(1, ids[0]));
    EXPECT_FALSE(m_client.SetSelectedImageIndex(2, ids[1]));
    EXPECT_EQ(m_client.Error(), -1033);
    ExpectPages(m_client.SaveSelectedImagesToBytes(Tiff, CTwainClient::kSelection, ""), {2, 0});
}

TEST_F(ClientImages, InIndexModeARemovalTakesTheCurrentImageWhateverIsListed) {
    m_client.AddPages(3);
    m_client.SetCurrentImage(1);
    m_client.RemoveAllImages("0,2");
    ExpectPages(m_client.SaveImagesAsBinary("-1", Tiff), {0, 2});

    m_client.RemoveAllImages();
    EXPECT_EQ(m_client.GetImageCount(), 0);
    EXPECT_TRUE(m_client.RemoveAllSelectedImages("0", RemovalNotice::None));
}

TEST_F(ClientImages, InIdModeARemovalStopsAtAMissingImageAndAnnouncesWhatWent) {
    m_client.SetImageIdMode(true);
    const std::vector<int32_t> ids = m_client.AddPages(5);
    Raised<CTwainClient::SOnBitmapChanged> changes(m_client.m_evtBitmapChanged);

    EXPECT_FALSE(m_client.RemoveAllSelectedImages(FormatIndexList({{ids[2], ids[0], 0, ids[1]}}), RemovalNotice::Once));
    EXPECT_EQ(m_client.Error(), -1033);
    EXPECT_THAT(m_client.GetImageIdList(), ElementsAre(ids[1], ids[3], ids[4]));
    ASSERT_THAT(changes, SizeIs(2));
    EXPECT_EQ(changes[0].text, FormatIndexList({{ids[2], ids[0]}}));
    EXPECT_EQ(changes[0].type, 3);
    const Json::Value event = ParseJsonObject(changes[1].text);
    EXPECT_EQ(changes[1].text, SerializeJson(event, JsonLayout::Indented));
    EXPECT_EQ(event["count"], 3);
    EXPECT_EQ(event["curImageId"], ids[4]);
    EXPECT_EQ(event["images"].size(), 2u);

    EXPECT_TRUE(m_client.RemoveAllSelectedImages(std::to_string(ids[1]), RemovalNotice::None));
    EXPECT_THAT(changes, SizeIs(2));
    EXPECT_TRUE(m_client.RemoveAllSelectedImages(FormatIndexList({{ids[3], ids[4]}}), RemovalNotice::EachImage));
    EXPECT_THAT(changes, SizeIs(6));
}

TEST_F(ClientImages, AnImageIsReplacedOnlyByAKnownKindOfBytes) {
    m_client.AddImage({TestClient::Page(5)});
    for (const ImageFileType type : {Undetected, Unknown, Gif, Text}) {
        EXPECT_FALSE(m_client.UpdateImage(0, FileOf(Png), type));
        EXPECT_EQ(m_client.Error(), -1051);
    }
    EXPECT_TRUE(m_client.UpdateImage(0, FileOf(Png), Png));
    EXPECT_TRUE(SamePicture(m_client.CloneImageData(0), TestClient::Page(0)));
}

// ---- Loading ----

TEST_F(ClientImages, ReceivedBytesAreDecodedByTheirContentWithinTheirBounds) {
    const std::string body = "head" + std::string(AsText(FileOf(Png)));
    const auto size = static_cast<uint32_t>(body.size() - 4);
    const struct {
        uint32_t offset;
        uint32_t size;
        int32_t type;
        int error;
    } cases[] = {
        {4, size, ToInt(Jpeg), 0},
        {4, size, SReceivedBytes::kAnyCodecFormat, 0},
        {4, size, FileKind::kAddOnPackage, -2521},
        {0, size, ToInt(Png), -2521},
        {4, 0, ToInt(Png), -2521},
        {4, size + 1, ToInt(Png), -1034},
        {0xFFFFFFFF, 2, ToInt(Png), -1034},
    };
    for (const auto& [offset, count, type, error] : cases) {
        SCOPED_TRACE(FormatString("%u %u %d", offset, count, type));
        m_client.RemoveAllImages();
        EXPECT_EQ(m_client.LoadImageFromMemory({AsBytes(body), offset, count, type}), error == 0);
        EXPECT_EQ(m_client.Error(), error);
        EXPECT_EQ(m_client.GetImageCount(), error == 0 ? 1 : 0);
    }
}

TEST_F(ClientImages, APdfIsNotReadInTheServicesProcess) {
    const GlobalBlock pdf = FileOf(Pdf);
    m_client.keepsRequests = true;
    m_client.LoadImageFromBytes(pdf);
    EXPECT_THAT(m_client.requests, SizeIs(1));
    EXPECT_EQ(m_client.GetImageCount(), 0);
}

TEST_F(ClientImages, ChunksWithAPathAreStoredAndReportTheirShare) {
    const TempFolder files;  // a page writes nothing into the home
    const std::string path = files / "received.tif";
    EXPECT_TRUE(m_client.LoadImageChunk({AsBytes("a"), 0, 1, ToInt(Tiff), path, 0, 4}));
    EXPECT_TRUE(m_client.LoadImageChunk({AsBytes("bcd"), 0, 3, ToInt(Tiff), path, 1, 4}));
    EXPECT_EQ(ReadTestFile(path), "abcd");
    EXPECT_THAT(m_client.progress, ElementsAre("Processing... -1", " 25", "Processing... -1", " 100"));
}

TEST_F(ClientImages, AnImageFromTheHostIsAnnouncedLikeAScannedOne) {
    Raised<std::string> announced(m_client.m_evtPostTransferAsync);
    EXPECT_EQ(m_client.OnBitmapAcquired(SourceKind::kWebcam, FileOf(Png)).number, 0);
    EXPECT_EQ(m_client.OnBitmapAcquired(SourceKind::kHost, FileOf(Png)).number, 1);
    EXPECT_EQ(m_client.OnBitmapAcquired(SourceKind::kHost, AsBytes("no image at all")).number, -2521);
    EXPECT_EQ(m_client.Error(), -2521);

    m_client.SetMemoryLimitMode(MemoryLimitMode::Refuse);
    m_client.SetBufferMemoryLimit(1);
    EXPECT_EQ(m_client.OnBitmapAcquired(SourceKind::kHost, FileOf(Png)).number, -1);
    EXPECT_THAT(announced, ElementsAre(R"({"imageId":1,"imageInfo":{"XResolution":300.000000,"YResolution":300.000000,)"
                                       R"("ImageWidth":21,"ImageLength":9,"BitsPerPixel":24}})"));
}

TEST_F(ClientImages, AnImageFromTheHostIsDescribedEvenWithoutAResolution) {
    GlobalBlock file = FileOf(Bmp);
    std::fill_n(file.data() + sizeof(BITMAPFILEHEADER) + offsetof(BITMAPINFOHEADER, biXPelsPerMeter), 2 * sizeof(LONG),
                0);
    Raised<std::string> announced(m_client.m_evtPostTransferAsync);
    m_client.OnBitmapAcquired(SourceKind::kHost, file);
    EXPECT_THAT(announced, ElementsAre(testing::HasSubstr(R"("ImageWidth":21)")));
}

TEST_F(ClientImages, ConvertingToADibLeavesTheListAlone) {
    Raised<std::string> loads(m_client.m_evtPostLoad);
    EXPECT_TRUE(SamePicture(m_client.ConvertToDIB(FileOf(Tiff, 2)), TestClient::Page(0)));
    EXPECT_FALSE(m_client.ConvertToDIB(AsBytes("no image at all")));
    EXPECT_EQ(m_client.Error(), -2521);
    EXPECT_EQ(m_client.GetImageCount(), 0);
    EXPECT_THAT(loads, IsEmpty());
}

// ---- Saving and handing out ----

TEST_F(ClientImages, TiffSavesReplaceOrAppendAsTheirCommandSays) {
    const TempFolder files;  // what the home holds is no page's to read
    const std::string path = files / "pages.tif";
    m_client.AddPages(2);
    ASSERT_TRUE(m_client.SaveAsTIFF(path, 1) && m_client.SaveAllAsMultiPageTIFF(path));
    ExpectPages(ReadFileToGlobal(path), {0, 1});

    ASSERT_TRUE(m_client.SaveSelectedImagesAsMultiPageTIFF(path, "1,0"));
    m_client.SetIfTiffMultiPage(true);
    ASSERT_TRUE(m_client.SaveAsTIFF(path, 1));
    ExpectPages(m_client.SaveSelectedImagesToBytes(Bmp, 0, path), {0, 1, 1, 0, 1});
}

TEST_F(ClientImages, AnImageIsFoundByDecimalOrHexadecimalNumberOrByUid) {
    m_client.AddPages(27);
    for (const char* text : {"26", "1a"}) {
        EXPECT_TRUE(SamePicture(m_client.GetImageDIP(text, HostImageForm::Dib), TestClient::Page(26))) << text;
    }

    m_client.SetImageIdMode(true);
    const std::string uid = m_client.GetImage(m_client.GetImageIdList()[3])->Uid();
    EXPECT_TRUE(SamePicture(m_client.GetImageDIP(uid, HostImageForm::CurrentDib), TestClient::Page(3)));
    ExpectPages(m_client.GetImageDIP(uid, HostImageForm::BmpFile), {3});
    ExpectPages(m_client.GetImageByIndex(uid, {.encoding = Png}), {3});

    for (const HostImageForm form : {HostImageForm::Dib, HostImageForm::BmpFile, HostImageForm::CurrentDib}) {
        EXPECT_FALSE(m_client.GetImageDIP("no such uid", form));
        EXPECT_EQ(m_client.Error(), -1033);
    }
}

TEST_F(ClientImages, AMeasuredFileIsHandedOutOnce) {
    const auto takeFails = [this] { return !m_client.SaveSelectedImagesToBase64Binary() && m_client.Error() == -2005; };
    m_client.AddPages(2);
    EXPECT_TRUE(takeFails());

    const size_t size = m_client.GetSelectedImagesSize(Tiff, "1,0");
    const GlobalBlock file = Base64DecodeToBlock(m_client.SaveSelectedImagesToBase64Binary().value());
    EXPECT_EQ(file.size(), size);
    ExpectPages(file, {1, 0});
    EXPECT_TRUE(takeFails());

    // A failure does not leave the file before it to be taken for its own.
    EXPECT_GT(m_client.GetSelectedImagesSize(Png, std::nullopt), 0u);
    EXPECT_EQ(m_client.GetSelectedImagesSize(Png, ""), 0u);
    EXPECT_EQ(m_client.Error(), -1033);
    EXPECT_TRUE(takeFails());

    EXPECT_EQ(m_client.GetImageSizeWithSpecifiedType(0, Gif), 0u);
    EXPECT_EQ(m_client.Error(), -1111);
}

TEST_F(ClientImages, Base64GoesOutAndComesBack) {
    m_client.AddPages(2);
    const std::string text = m_client.SaveImagesToBase64Binary("0", Png).value();
    EXPECT_TRUE(m_client.LoadImageFromBase64(text, ToInt(Png)));
    EXPECT_TRUE(SamePicture(m_client.CloneImageData(2), TestClient::Page(0)));
    EXPECT_EQ(m_client.progress.back(), " 100");
}

TEST_F(ClientImages, AnUploadFileIsEncipheredInWholeBlocks) {
    const std::string path = m_home.Path("upload\\file");
    m_client.AddPages(1);
    const GlobalBlock plain = m_client.SaveImagesAsBinary("0", Bmp);
    ASSERT_NE(plain.size() % CBlowfish::kBlockSize, 0u);
    EXPECT_EQ(m_client.SaveImagesEncrypted(Bmp, path, "key", "0"), plain.size());

    GlobalBlock file = ReadFileToGlobal(path);
    CBlowfish cipher;
    ASSERT_TRUE(cipher.Initialize(AsBytes("key")));
    cipher.Decrypt(file);
    std::string padded(AsText(plain));
    padded.resize(CBlowfish::EncryptedSize(plain.size()));
    EXPECT_EQ(AsText(file), padded);

    EXPECT_FALSE(m_client.SaveImagesEncrypted(Bmp, path + "\\below a file", "key", "0"));
    EXPECT_NE(m_client.Error(), 0);
}

TEST_F(ClientImages, PdfDocumentsAreMergedOrRefused) {
    const GlobalBlock merged = m_client.MergePDFDocuments(FileOf(Pdf, 2), FileOf(Pdf), "", "{}");
    EXPECT_EQ(m_client.GetPDFPageCount(merged, ""), 3);

    EXPECT_FALSE(m_client.MergePDFDocuments(merged, AsBytes("%PDF- and nothing else"), "", "{}"));
    EXPECT_EQ(m_client.Error(), -1200);
    EXPECT_NE(m_client.GetErrorDetail(), "");
}
