/*
 * Saves images through the fixture's `m_service` to a temporary folder or to memory, then loads
 * them back or looks at the bytes, the error code and the files left behind. Operations that need
 * a worker go through a second operator in the same process, and the service records what was
 * sent, fetched and reported on the way. So a test can check the route of a save as well as its
 * result. The failure tests also compare the folder before and after, because a refused save must
 * not change it.
 */
#include "foundation/files.h"
#include "service_operator.h"

using enum ImageFileType;
using testing::ElementsAre;

namespace {

using Saving = ImageIoTest;

TEST_F(Saving, EveryLosslessFormatAndDepthComesBackFromAFileAndFromMemory) {
    // The path has letters outside any one code page, a folder that does not exist yet and no
    // extension. Saving has to create the folder and add the extension, which is why the loads
    // below use `path + extension`.
    const std::string path = m_folder / "Übersicht 扫描\\страница";
    for (const int bitCount : {1, 4, 8, 24}) {
        m_service.RemoveAllImages();
        m_service.Add(Page(1, bitCount));
        ASSERT_TRUE(m_service.SaveAsBMPFile(path, 0));
        ASSERT_TRUE(m_service.SaveAsPNGFile(path, 0));
        // `kAllImages` covers just the one page here, because the loads that add further images
        // come after the three saves.
        ASSERT_TRUE(m_service.SaveAsTIFFFile(path, kAllImages));

        for (const auto& [type, extension] : {std::pair{Bmp, ".bmp"}, {Png, ".png"}, {Tiff, ".tif"}}) {
            SCOPED_TRACE(extension + std::to_string(bitCount));
            // Each load appends one image. For Bmp `next` is 1, so the copy from the file is
            // number 1 and the copy from memory number 2; Png then gets 3 and 4. Number 0 stays
            // the original that `kFirstImage` saves.
            const int32_t next = m_service.GetImageCount();
            ASSERT_TRUE(m_service.LoadImage(path + extension, type));
            ASSERT_TRUE(m_service.LoadFromBytes(m_service.SaveImagesToMemory(kFirstImage, type), type));
            for (const int32_t copy : {next, next + 1}) {
                EXPECT_TRUE(SamePicture(m_service.Image(copy), Page(1, bitCount)));
                EXPECT_EQ(ViewOf(m_service.Image(copy)).BitCount(), bitCount);
                EXPECT_EQ(ViewOf(m_service.Image(copy)).XDpi(), kTestDpi);
            }
        }
    }
}

// JPEG loses detail, so the pictures are compared with 2 as a third argument, which the lossless
// test leaves out. Every round adds the original and then its loaded copy, hence `number + 1`, and
// overwrites the same file.
TEST_F(Saving, JpegTakesEveryDepthAndItsQuality) {
    const std::string path = m_folder / "é.jpg";
    for (const int bitCount : {1, 4, 8, 24}) {
        const int32_t number = m_service.Add(std::move(NewTestDib(16, 16, bitCount).block));
        ASSERT_TRUE(m_service.SaveAsJPEGFile(path, number, 90)) << bitCount;
        ASSERT_TRUE(m_service.LoadImage(path, Jpeg));
        EXPECT_TRUE(SamePicture(m_service.Image(number + 1), m_service.Image(number), 2));
    }
    // Noise is hard to compress, so the quality shows clearly in the size. The file and the memory
    // version must be the same bytes at quality 10, and smaller than at quality 95.
    const int32_t noise = m_service.Add(Page(0));
    ASSERT_TRUE(m_service.SaveAsJPEGFile(path, noise, 10));
    EXPECT_EQ(ReadTestFile(path), AsText(m_service.SaveAsJPEGToMemory(noise, 10)));
    EXPECT_LT(ReadTestFile(path).size(), m_service.SaveAsJPEGToMemory(noise, 95).size());
}

TEST_F(Saving, ABmpIsItsHeaderAndTheDib) {
    const GlobalBlock dib = Page(0, 8);
    const GlobalBlock file = m_service.SaveAsBMPFromDIB(dib);
    const auto header = ValueAt<BITMAPFILEHEADER>(file).value();
    EXPECT_EQ(header.bfSize, file.size());
    // The pixels start after the 14 bytes of the file header, the 40 bytes of the info header and
    // a palette of 256 entries of 4 bytes: 14 + 40 + 1024.
    EXPECT_EQ(header.bfOffBits, 54u + 1024);
    EXPECT_EQ(AsText(file).substr(sizeof header), AsText(dib));

    // Unlike `SaveAsBMPFromDIB` above, which keeps the 8-bit DIB byte for byte, this round trip
    // ends with 24 bits.
    EXPECT_EQ(ViewOf(m_service.LoadImageToDIBFromMem(m_service.SaveAsBMPInMemory(dib))).BitCount(), 24);
    // A BITMAPINFOHEADER has 40 bytes, so 39 are one too few to hold even the header.
    EXPECT_FAILS(m_service.SaveAsBMPInMemory(dib.bytes().first(39)), ErrorCode::BmpFormatError);
}

TEST_F(Saving, TheEventNamesTheFileThatWasWritten) {
    AddPages(1);
    std::string path = m_folder / "a.jpg";
    // With forward slashes on the way in, the event must still give the folder as
    // `m_folder.Path()` writes it. The ".jpg" is taken as part of the name, so ".png" is added and
    // does not replace it.
    ReplaceAll(path, "\\", "/");
    ASSERT_TRUE(m_service.SaveAsPNGFile(path, 0));
    EXPECT_THAT(FileNames(), ElementsAre("a.jpg.png"));
    EXPECT_THAT(m_service.postLoads, ElementsAre(testing::FieldsAre(m_folder.Path(), "a.jpg.png", Png,
                                                                    ErrorCode::Success, "Successful.", true, true)));
}

TEST_F(Saving, PathsThatCannotBeUsedAreRefused) {
    AddPages(1);
    const std::string readOnly = m_folder.Write("locked.png", "old");
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    // The name fills the path up to at least 256 characters, which would still fit. The ".png"
    // that saving adds brings it to 260 or more, and the 260 of MAX_PATH include the terminating
    // null. The subtraction needs a temporary folder whose path is shorter than 256.
    const std::string nearlyTooLong = m_folder / std::string(256 - m_folder.Path().size(), 'n');
    const std::pair<std::string, ErrorCode> cases[] = {
        {m_folder / "sub/../a.png", ErrorCode::SaveFileDenied},
        {"   ", ErrorCode::FileWriteError},
        {readOnly, ErrorCode::FileWriteError},
        {nearlyTooLong, MakeSystemErrorCode(ERROR_FILENAME_EXCED_RANGE)},
    };
    for (const auto& [path, code] : cases) {
        EXPECT_FAILS(m_service.SaveAsPNGFile(path, 0), code);
    }
    // From here on a missing folder is an error instead of being created.
    m_service.SetAutoCreateFolder(false);
    EXPECT_FAILS(m_service.SaveAsPNGFile(m_folder / "sub\\a.png", 0), ErrorCode::CannotFindPath);
    // None of the refused saves may leave a file or a folder behind, and the read-only file keeps
    // its old text.
    EXPECT_THAT(FileNames(), ElementsAre("locked.png"));
    EXPECT_EQ(ReadTestFile(readOnly), "old");
}

TEST_F(Saving, WhatCannotSucceedIsNotSent) {
    EXPECT_FAILS(m_service.SaveAsBMPFile(m_folder / "a", 0), ErrorCode::NoImage);
    // Image 0 has 1 bit and image 1 has 8 bits. The mix matters below: a compression that suits
    // the first page alone is refused when the second is among them.
    m_service.Add(Page(0, 1));
    m_service.Add(Page(1, 8));
    // Two images have the numbers 0 and 1, so 2 is the first invalid one.
    EXPECT_FAILS(m_service.SaveAsBMPFile(m_folder / "a", 2), ErrorCode::InvalidIndex);
    EXPECT_FAILS(m_service.SaveAsGIF(m_folder / "a", 0), ErrorCode::MethodNotSupported);
    EXPECT_FAILS(m_service.SaveImagesToMemory(kFirstImage, Gif), ErrorCode::FormatNotSupported);
    EXPECT_FAILS(m_service.SaveAsTIFFFile(m_folder / "a", kAllImages, {.compression = 4}), ErrorCode::TiffFormatError);
    EXPECT_FAILS(m_service.ConvertDIBToTiff(Page(0), 4), ErrorCode::TiffFormatError);
    for (const auto& [compression, code] :
         {std::pair{2u, ErrorCode::PdfFormatError}, {5u, ErrorCode::JpegBitDepthUnsupported}}) {
        m_service.ChangeSettings([&](SOperatorSettings& settings) { settings.pdfCompression = compression; });
        EXPECT_FAILS(m_service.SaveAsPDFFile(m_folder / "a", kAllImages), code);
    }
    // The refusals above must come from the service's own checks, before any request goes to the
    // worker.
    EXPECT_TRUE(m_service.sent.empty());

    // The same compression 4 is accepted once the 1-bit page is saved alone, so it was the 8-bit
    // page that made the earlier call fail.
    EXPECT_TRUE(m_service.SaveAsTIFFFile(m_folder / "a", kFirstImage, {.compression = 4}));
}

TEST_F(Saving, AFailedSaveLeavesTheExistingFile) {
    AddPages(3);
    const std::string bmp = Write("a.bmp", Bmp), jpeg = Write("a.jpg", Jpeg), tiff = Write("a.tif", Tiff, 2);
    const std::string before = ReadTestFile(bmp) + ReadTestFile(jpeg) + ReadTestFile(tiff);

    // The worker's request for image 1 is answered with an empty block. The BMP fails at once,
    // while the TIFF has already received image 0 and fails halfway, the harder case for leaving
    // the old file as it was.
    m_service.withheldImage = 1;
    EXPECT_FAILS(m_service.SaveAsBMPFile(bmp, 1), ErrorCode::ImageReadError);
    for (const bool overwrite : {false, true}) {
        EXPECT_FAILS(m_service.SaveAsTIFFFile(tiff, kAllImages, {.overwrite = overwrite}), ErrorCode::SaveFileFailed);
        // A failed save is announced as well, with its error in the event.
        EXPECT_EQ(m_service.postLoads.back().error, ErrorCode::SaveFileFailed);
    }
    // JPEG stores width and height in 16 bits, so 65535 is the limit and 70000 cannot be written.
    const int32_t tooWide = m_service.Add(std::move(NewTestDib(70000, 1, 8).block));
    EXPECT_FAILS(m_service.SaveAsJPEGFile(jpeg, tooWide, 80), ErrorCode::BmpFileError);

    EXPECT_EQ(ReadTestFile(bmp) + ReadTestFile(jpeg) + ReadTestFile(tiff), before);
    // A fourth name here would be a half-written or temporary file left by one of the failed
    // saves.
    EXPECT_EQ(FileNames().size(), 3u);
}

TEST_F(Saving, ATiffIsAppendedToOrReplacedAsSet) {
    AddPages(2);
    const std::string path = m_folder / "a.tif";
    // The rounds build on one another: two pages into a new file, two more appended to make four,
    // then multi-page off, which replaces the file and leaves two.
    for (const auto& [multiPage, pages] : {std::pair{true, 2u}, {true, 4u}, {false, 2u}}) {
        m_service.ChangeSettings([&](SOperatorSettings& settings) { settings.tiffMultiPage = multiPage; });
        ASSERT_TRUE(m_service.SaveAsTIFFFile(path, kAllImages));
        EXPECT_EQ(m_service.TiffPageCount(path), pages);
    }
}

TEST_F(Saving, ATiffCarriesTheTagsInUse) {
    AddPages(1);
    const auto slot = [](uint32_t tag, std::string_view text) {
        return STiffCustomTag{tag, {text.begin(), text.end()}};
    };
    m_service.ChangeSettings([&](SOperatorSettings& settings) {
        settings.tiffTags[3] = slot(40000, "batch seven");
        // Tag 0 marks a slot as not in use, so its text must not reach the file even though it is
        // filled in.
        settings.tiffTags[4] = slot(0, "no tag");
    });
    ASSERT_TRUE(m_service.SaveAsTIFFFile(m_folder / "a.tif", kAllImages));
    EXPECT_TRUE(ContainsText(ReadTestFile(m_folder / "a.tif"), "batch seven"));
    EXPECT_FALSE(ContainsText(ReadTestFile(m_folder / "a.tif"), "no tag"));
}

TEST_F(Saving, TheWorkerFetchesPageAfterPageAndKeepsNone) {
    m_service.SetImageIdMode(true);
    AddPages(3);
    const std::vector<int32_t> ids = m_service.GetImageIdList();
    // In id mode the list holds ids and not positions. The shuffled order shows that pages are
    // fetched as listed and not as they lie in the list.
    const std::vector<int32_t> order = {ids[2], ids[0], ids[1]};
    m_service.ownOperation = [this](CImageOperator& worker, const SOperationParam& record) {
        // The hook refers to a worker that lives for one operation, so it is set inside that
        // operation, just before the real `RunOperation`.
        m_service.onFetch = [this, &worker] {
            // The number is added to `fetched` before this hook runs. Equal sizes therefore mean
            // that one progress report comes with each page: 1 and 1 at the first fetch, 2 and 2
            // at the second.
            EXPECT_EQ(m_service.progress.size(), m_service.fetched.size());
            for (const int32_t number : worker.GetImageIdList()) {
                EXPECT_LT(worker.GetCachedImage(number)->GetMemorySize(), 40u);
            }
        };
        return worker.RunOperation(record).value();
    };
    ASSERT_TRUE(m_service.SaveAsTIFFFile(m_folder / "a.tif", order));
    EXPECT_EQ(m_service.fetched, order);
    // The first page of the file is `ids[2]`, which `AddPages` made from seed 2.
    EXPECT_TRUE(SamePicture(m_service.LoadImageToDIBFromMem(AsBytes(ReadTestFile(m_folder / "a.tif"))), Page(2)));
}

// A page that names a path in the cache folder is refused by the worker, as anywhere else in the home.
TEST_F(Saving, OnlyTheServicesOwnFileInItsCacheFolderIsWrittenByTheService) {
    AddPages(1);
    m_service.SetImageCacheFolder(m_folder / "cache");
    const std::string cache = m_service.GetCacheFolder();
    ASSERT_TRUE(m_service.SaveAsTIFFFile(FileChoice::ServiceFile(cache + "a.tif"), kAllImages));
    EXPECT_TRUE(IsExistingFile(cache + "a.tif"));
    EXPECT_TRUE(m_service.sent.empty());

    // The worker does nothing and gives back an empty output, because only the fact that it was
    // asked counts below. The results of the saves are ignored for the same reason.
    m_service.ownOperation = [](CImageOperator&, const SOperationParam&) { return GlobalBlock(); };
    // Each entry misses one condition for writing in the service: a plain path without
    // `ServiceFile`, a way out through "..", a folder whose name merely begins like the cache
    // folder, the cache path in the middle of a longer one, and a file dialog.
    const FileChoice elsewhere[] = {cache + "b.tif",
                                    FileChoice::ServiceFile(cache + "..\\a.tif"),
                                    FileChoice::ServiceFile(m_folder / "cache2\\a.tif"),
                                    m_folder / "x" + cache + "a.tif",
                                    {cache + "a.tif", FileDialog::Always}};
    for (const FileChoice& file : elsewhere) {
        // The records pile up across calls, so they are emptied to see this save alone.
        m_service.sent.clear();
        m_service.SaveAsTIFFFile(file, kAllImages);
        EXPECT_THAT(m_service.sent, ElementsAre(MemberId::SaveAsTIFF)) << file.path;
    }
}

}  // namespace
