// The front with the real module. What other programs make of the files is tested in tests/e2e/test_codec.py.
#include "addons/codec_front.h"

#include <gmock/gmock.h>

#include "addons/codec_call.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "imagestore/image_cache.h"
#include "imagestore/image_list.h"
#include "support/service_home.h"
#include "support/test_dib.h"

using testing::ElementsAre;

namespace {

class CodecFront : public testing::Test {
protected:
    CCachedImagePtr Listed(GlobalBlock dib) { return std::make_shared<CCachedImage>(m_cache, std::move(dib)); }
    // The seed stands for the picture: a test makes the expected one again with MakeNoiseDib(21,
    // 9, bitCount, seed). At a width of 21 the rows need padding at each depth used here, for
    // example 63 bytes padded to 64 at 24 bits.
    CCachedImagePtr Page(unsigned seed, int bitCount = 24) { return Listed(MakeNoiseDib(21, 9, bitCount, seed)); }
    // Four zero bytes are too few for a DIB header, so this page can be listed but not encoded.
    CCachedImagePtr LostPage() { return Listed(GlobalBlock::AllocateZeroed(4)); }
    // Depths of 24, 1 and 8 bits with seeds 1, 2 and 3, so that a test can tell from a picture
    // which page it got.
    GlobalBlock ThreePages() { return CImaging().SaveToTiff({Page(1), Page(2, 1), Page(3, 8)}, {}).value; }

    // Notes each event as "page KIND" or "INDEX/TOTAL", and refuses the page after `accepted`.
    void Listen(size_t accepted = SIZE_MAX) {
        m_codec.SetPageHandler([this, accepted](SPageRecord& record, PageEventKind kind) {
            if (kind == PageEventKind::Progress) {
                m_events.push_back(std::to_string(record.index) + "/" + std::to_string(record.total));
                return;
            }
            m_events.push_back("page " + std::to_string(record.sourceKind));
            // The code left in the record is what refuses the page. The size is compared before
            // the page is added, so the refused page is kept as well: Listen(1) takes the first
            // page, refuses the second and ends with two in m_pages.
            if (m_pages.size() == accepted) record.result = ErrorCode::MemoryLimitExceeded;
            m_pages.push_back(std::move(record.dib));
        });
    }

    TempFolder m_folder;
    // Declared before the cache, which is built from it: members are made in this order and
    // destroyed in reverse.
    CMultiImageTWAIN m_list;
    std::shared_ptr<CImageCache> m_cache = std::make_shared<CImageCache>(m_list);
    CImaging m_codec;
    std::vector<std::string> m_events;
    std::vector<GlobalBlock> m_pages;
};

TEST_F(CodecFront, RaisesEachPageAndThenItsProgress) {
    const GlobalBlock tiff = ThreePages();
    Listen();
    ASSERT_EQ(m_codec.LoadMultiImageFromMem(tiff), ErrorCode::Success);
    ASSERT_THAT(m_events, ElementsAre("page 2", "0/3", "page 2", "1/3", "page 2", "2/3"));
    EXPECT_TRUE(SamePicture(m_pages[2], MakeNoiseDib(21, 9, 8, 3)));
    // Neither counting the pages nor decoding a single one goes through the page handler, which is
    // why there are still six events at the end.
    EXPECT_EQ(m_codec.GetTiffPageCountFromMem(tiff).value, 3);
    EXPECT_TRUE(SamePicture(m_codec.DecodeToDIB(tiff).value, m_pages[0]));
    EXPECT_EQ(m_events.size(), 6u);
}

TEST_F(CodecFront, ARefusedPageEndsTheDecodeWithItsCode) {
    Listen(1);
    EXPECT_EQ(m_codec.LoadMultiImageFromMem(ThreePages()), ErrorCode::MemoryLimitExceeded);
    // The second page is refused, so its own progress "1/3" is missing and the third page is not
    // raised at all.
    EXPECT_THAT(m_events, ElementsAre("page 2", "0/3", "page 2"));
}

TEST_F(CodecFront, WhatTheHandlerThrowsReachesTheCaller) {
    // The handler is called from within the decode, so the exception has to come through the codec
    // with its type intact; an error code in its place would fail the test.
    m_codec.SetPageHandler([](SPageRecord&, PageEventKind) { throw std::domain_error("handler"); });
    EXPECT_THROW(m_codec.LoadMultiImageFromMem(ThreePages()), std::domain_error);
}

TEST_F(CodecFront, TellsUndecodableBytes) {
    const ByteView text = AsBytes("this is no image at all");
    EXPECT_EQ(CImaging().LoadMultiImageFromMem(text), ErrorCode::ImageReadError);
    EXPECT_EQ(CImaging().DecodeToDIB({}).code, ErrorCode::ImageReadError);
    EXPECT_EQ(CImaging().GetTiffPageCountFromMem(text).code, ErrorCode::NotTiffFile);
}

TEST_F(CodecFront, RgbaBecomesADibOfTheAskedDepthOverWhite) {
    // Four bytes a pixel, top row first: opaque red and a fully transparent pixel, then opaque
    // black and opaque blue. The transparent one has black as its colour but must come out white.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 255};
    const std::pair<uint32_t, RgbQuad> cases[] = {{24, RgbQuad::FromHex(0xFF0000)},
                                                  {32, RgbQuad::FromHex(0xFF0000)},
                                                  {8, RgbQuad::FromHex(0xFF0000)},
                                                  {1, kBlack}};
    for (const auto& [depth, topLeft] : cases) {
        SCOPED_TRACE(depth);
        const auto dib = m_codec.RGBAToDIB(pixels, {2, 2, depth, 200, 100});
        const DibView view = ViewOf(dib.value);
        EXPECT_THAT((std::array{view.BitCount(), view.XDpi(), view.YDpi()}), ElementsAre(depth, 200, 100));
        EXPECT_THAT(RowColors(view, 0), ElementsAre(topLeft, kWhite));
        EXPECT_EQ(PixelAt(view, 0, 1), kBlack);
    }
    // In turn: 2 x 3 needs 24 bytes where 16 are given; a width of zero; a size whose byte count,
    // 2^31 x 2^31 x 4, is 2^64 and would wrap to 0 in 64 bits, which would seem to fit; and a
    // depth of 7 bits.
    for (const RgbaFormat format : {RgbaFormat{2, 3}, {0, 2}, {0x80000000, 0x80000000}, {2, 2, 7}}) {
        EXPECT_EQ(m_codec.RGBAToDIB(pixels, format).code, ErrorCode::ImageReadError);
    }
    // From here on the first page is refused. Pages made from RGBA carry the source kind -1, where
    // those of a TIFF carry 2.
    Listen(0);
    EXPECT_EQ(m_codec.RGBAToPages(pixels, {2, 2}), ErrorCode::MemoryLimitExceeded);
    EXPECT_THAT(m_events, ElementsAre("page -1"));
}

TEST_F(CodecFront, MetaDataTellsGreyFromPalette) {
    const auto zero = [](int, int) { return 0; };
    const DibMetaData gray = m_codec.GetDIBMetaData(MakeIndexedDib(5, 3, 8, zero)).value;
    EXPECT_THAT((std::array{gray.width, gray.height, gray.bitDepth}), ElementsAre(5, 3, 8));
    EXPECT_TRUE(gray.isGray);
    // Size, depth and indices equal those of the grey picture. Only palette entry 0 differs, blue
    // instead of black, so the answer must come from the palette.
    EXPECT_FALSE(m_codec.GetDIBMetaData(MakeIndexedDib(5, 3, 8, zero, {RgbQuad::FromHex(0xFF)})).value.isGray);
}

TEST_F(CodecFront, ATruncatedDibIsRefusedByEveryEncoder) {
    // A row of 40 pixels at 24 bits takes 120 bytes, a multiple of four, and so has no padding:
    // the byte cut off at the end belongs to a pixel.
    const GlobalBlock whole = MakeNoiseDib(40, 40);
    const ByteView cut = whole.bytes().first(whole.size() - 1);
    for (const ErrorCode code :
         {m_codec.GetDIBMetaData(cut).code, m_codec.SaveDIBToBmp(cut).code, m_codec.SaveDIBToBmp(cut, 24).code,
          m_codec.SaveDIBToJpeg(cut, 80).code, m_codec.SaveDIBToPng(cut).code}) {
        EXPECT_EQ(code, ErrorCode::BmpFormatError);
    }
}

TEST_F(CodecFront, AFailedTiffSaveLeavesThePathAsItWas) {
    const std::string original(AsText(ThreePages()));
    const std::string path = m_folder.Write("scan.tif", original);
    for (const TiffWriteMode mode : {TiffWriteMode::Create, TiffWriteMode::Append}) {
        for (const std::string& target : {path, m_folder / "new.tif"}) {
            // A good page comes before the lost one, so the save fails partway and not at its
            // first page. Each mode is tried on a file that exists and on one that does not.
            EXPECT_EQ(m_codec.SaveToTiffFile(target, mode, {Page(4), LostPage(), Page(5)}, {}),
                      ErrorCode::SaveFileFailed);
            EXPECT_EQ(m_codec.SaveToTiffFile(target, mode, {Page(4, 1), Page(5)}, {.compression = 4}),
                      ErrorCode::SaveFileFailed);
        }
    }
    EXPECT_EQ(ReadTestFile(path), original);
    // Only scan.tif may be left: neither new.tif nor a partly written file under another name.
    EXPECT_EQ(ListFolder(m_folder.Path()).size(), 1u);
    EXPECT_EQ(m_codec.SaveToTiff({Page(1), LostPage()}, {}).code, ErrorCode::SaveFileFailed);

    const std::string text = m_folder.Write("text.tif", "short");
    // Appending needs a TIFF to append to, and a file that is none must keep its content.
    EXPECT_EQ(m_codec.SaveToTiffFile(text, TiffWriteMode::Append, {Page(1)}, {}), ErrorCode::SaveFileFailed);
    EXPECT_EQ(ReadTestFile(text), "short");
}

TEST_F(CodecFront, ATiffThatCannotTakeItsPlaceIsAFailure) {
    const std::string path = m_folder.Write("open.tif", "in use");
    // The handle has to stay open during the save, as it is what keeps the file from being
    // replaced.
    const UniqueHandle user = OpenFileForReading(path);
    Listen();
    EXPECT_EQ(m_codec.SaveToTiffFile(path, TiffWriteMode::Create, {Page(1), Page(2)}, {}), ErrorCode::SaveFileFailed);
    EXPECT_NE(::GetLastError(), DWORD{ERROR_SUCCESS});
    // Both pages report progress, so the failure comes only after they have been encoded, when the
    // result is to take the place of the old file.
    EXPECT_THAT(m_events, ElementsAre("0/2", "1/2"));
}

// A page chooses the tag, and libtiff takes each tag's arguments on trust.
TEST_F(CodecFront, NoTagCanBreakATiff) {
    const GlobalBlock expected = MakeNoiseDib(21, 9, 8, 1);
    // The list takes the block over, so it gets a clone; the original is needed for the comparison
    // below.
    const CCachedImagePtr image = Listed(expected.Clone());
    // Both ends are included, which makes 133 tags and, with two values for each, 266 saves.
    const std::pair<uint32_t, uint32_t> ranges[] = {{254, 348},     {512, 532},     {32995, 32998},
                                                    {34675, 34675}, {50706, 50712}, {65535, 65539}};
    for (const auto& [first, last] : ranges) {
        for (uint32_t id = first; id <= last; ++id) {
            // One value ends in a zero that counts as its fifth byte. The other has three bytes
            // and no zero at the end, so code that looks for a terminator or reads whole numbers
            // would run past it.
            for (const std::string_view value : {std::string_view("text\0", 5), std::string_view("\1\2\3")}) {
                const auto tiff = m_codec.SaveToTiff({image}, {.tags = {{id, AsBytes(value)}}});
                // A tag may be refused. What matters is that a save which succeeds can be read
                // back, byte for byte the same picture.
                if (!tiff) continue;
                const auto page = m_codec.DecodeToDIB(tiff.value);
                ASSERT_TRUE(page && SameDib(page.value, expected)) << id;
            }
        }
    }
    // Tag 256 is the width of the image in TIFF. The loop above passes over a refusal, so this
    // line makes sure that there is one.
    EXPECT_EQ(m_codec.SaveToTiff({Page(1)}, {.tags = {{256, AsBytes("width")}}}).code, ErrorCode::SaveFileFailed);
}

TEST_F(CodecFront, AMergeNamesTheSourceThatItCannotUse) {
    const std::string tiff(AsText(ThreePages()));
    const std::string good = m_folder.Write("good.tif", tiff);
    const UniqueHandle source = OpenFileForReading(good);
    const std::pair<UniqueHandle, ErrorCode> cases[] = {
        {OpenFileForReading(m_folder.Write("text.tif", "this is no image")), ErrorCode::NotTiffFile},
        {OpenFileForReading(m_folder.Write("cut.tif", tiff.substr(0, tiff.size() - 100))), ErrorCode::NotImageFile},
        {UniqueHandle(), ErrorCode::NotImageFile},  // one that could not be opened
    };
    for (const auto& [bad, code] : cases) {
        const auto merged = m_codec.MergeTiff(good, std::array{source.get(), bad.get(), source.get()});
        EXPECT_EQ(merged.code, code);
        // On failure the value is the position of the unusable source, counted from 0; the bad one
        // stands between two good ones, at 1.
        EXPECT_EQ(merged.value, 1u);
    }
    EXPECT_EQ(ReadTestFile(good), tiff);

    // A folder is no name for the parts. With a proper one the three pages become two files, and
    // part_2.tif holds the single page left for it.
    EXPECT_EQ(m_codec.SplitTiff(source.get(), 2, m_folder.Path()).code, ErrorCode{QVIMG_INVALID_ARGUMENT});
    EXPECT_EQ(m_codec.SplitTiff(source.get(), 2, m_folder / "part.tif").value, 2u);
    EXPECT_EQ(m_codec.GetTiffPageCountFromMem(ReadFileToGlobal(m_folder / "part_2.tif")).value, 1);
}

// The entries that the front requires but never calls.
TEST_F(CodecFront, TheModuleCopiesDocumentsAndReadsPagesInAnyOrder) {
    const CodecEntries module{m_codec.LoadAddOnModule().handle};
    const GlobalBlock tiff = ThreePages();
    const std::string path = m_folder.Write("scan.tif", AsText(tiff));
    const std::string twice = m_folder / "twice.tif";

    QVIMG_TiffWriter* writer =
        module.QVIMG_TiffWriterCreateFromFile(twice.c_str(), 0, nullptr, nullptr, nullptr, nullptr);
    module.QVIMG_TiffWriterMergeFile(writer, path.c_str(), QVIMG_TIFF_NONE, 0);
    module.QVIMG_TiffWriterMergeMem(writer, tiff.data(), tiff.size(), QVIMG_TIFF_AUTO, 0);
    int32_t count = 0;
    module.QVIMG_TiffWriterGetPageCount(writer, &count);
    // Three pages came from the file and three from memory.
    EXPECT_EQ(count, 6);
    // The writer must be gone before the file is read below, and nothing after this makes sense if
    // finishing it failed.
    ASSERT_EQ(module.QVIMG_TiffWriterDestroy(writer), QVIMG_OK);

    QVIMG_TiffReader* reader = module.QVIMG_TiffReaderCreateFromFile(twice.c_str(), nullptr, nullptr, nullptr, nullptr);
    // A lambda without captures converts to the plain function pointer that the module takes, so
    // the vector travels as the context pointer. The bytes are copied because the block is the
    // module's own.
    const auto keep = [](void* pages, const void* dib, uint64_t size) {
        static_cast<std::vector<GlobalBlock>*>(pages)->push_back(GlobalBlock::CopyOf(BytesAt(dib, size)));
        return 0;
    };
    // Pages count from 0, so 4 is the second page of the second copy, the 1-bit one with seed 2.
    // Page 6 is just past the end and adds nothing to m_pages, and going back to 0 then shows that
    // order is free.
    EXPECT_EQ(module.QVIMG_TiffReaderReadPageImage(reader, 4, &m_pages, keep), QVIMG_OK);
    EXPECT_EQ(module.QVIMG_TiffReaderReadPageImage(reader, 6, &m_pages, keep), QVIMG_PAGE_OUT_OF_RANGE);
    EXPECT_EQ(module.QVIMG_TiffReaderReadPageImage(reader, 0, &m_pages, keep), QVIMG_OK);
    module.QVIMG_TiffReaderDestroy(reader);
    EXPECT_TRUE(SamePicture(m_pages.at(0), MakeNoiseDib(21, 9, 1, 2)));
    EXPECT_TRUE(SamePicture(m_pages.at(1), MakeNoiseDib(21, 9, 24, 1)));

    const auto keepPage = [](void* pages, const void* dib, uint64_t size, int32_t) {
        static_cast<std::vector<GlobalBlock>*>(pages)->push_back(GlobalBlock::CopyOf(BytesAt(dib, size)));
        return 0;
    };
    const uint64_t reserved = 0;
    const auto decode = [&](const std::string& file) {
        return module.QVIMG_LoadMultiImage(file.c_str(), &m_pages, nullptr, keepPage, nullptr, &reserved, nullptr,
                                           nullptr);
    };
    EXPECT_EQ(decode(twice), QVIMG_OK);
    // Two pages from the reader above and six from this decode.
    EXPECT_EQ(m_pages.size(), 8u);
    EXPECT_NE(decode(m_folder.Write("text.png", "this is no image at all")), QVIMG_OK);
    EXPECT_NE(decode(m_folder / "missing.png"), QVIMG_OK);
}

TEST(CodecModule, AMissingModuleOrEntryIsNamed) {
    const ServiceHome home;
    CImaging codec;
    EXPECT_EQ(codec.DecodeToDIB({}).code, ErrorCode::ImageModuleLoadFailed);
    EXPECT_EQ(codec.GetErrorString(), "Failed to load " + home.Path("QVCodecx64.dll") + ". The file is missing.");

    // The same codec object is used again, so the earlier failure must not be remembered: the
    // module is looked for anew. This one loads but lacks entries.
    home.Write("QVCodecx64.dll", ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\faulty_addon.dll")));
    EXPECT_EQ(codec.RGBAToPages({}, {}), ErrorCode::ImageModuleLoadFailed);
    EXPECT_EQ(codec.GetErrorString(), "Failed to GetProcAddress imgRFuncs");
    // Which entry is named depends on the call: saving a TIFF asks for the writer's, where the
    // RGBA call above asked for imgRFuncs.
    EXPECT_EQ(codec.SaveToTiff({}, {}).code, ErrorCode::ImageModuleLoadFailed);
    EXPECT_EQ(codec.GetErrorString(), "Failed to GetProcAddress QVIMG_TiffWriterCreateFromMem.");
}

}  // namespace
