// Answers that no sound source gives, fed straight to the code that reads them.
#include <gmock/gmock.h>

#include "foundation/record_fields.h"
#include "support/test_dib.h"
#include "twain/ext_image_info.h"
#include "twain/image_transfer.h"
#include "twain/twain_base.h"

using namespace testing;

namespace {

// Gives up ownership of the packed block, so nothing in this helper frees it once the caller has
// the bare handle.
TW_HANDLE Block(const auto&... values) {
    return PackRecord(values...).release();
}

// Copies the characters of the view and adds no terminating zero: "abcde" is sent as five bytes of
// text.
TW_HANDLE TextBlock(std::string_view text) {
    return GlobalBlock::CopyOf(AsBytes(text)).release();
}

// Sends three equal strips of two rows, of an 8-bit image that it says is 6 x 6.
struct StripSource {
    TW_IMAGEINFO info = {.ImageWidth = 6, .ImageLength = 6, .BitsPerPixel = 8, .PixelType = TWPT_PALETTE};
    TW_IMAGEMEMXFER strip = {.BytesPerRow = 6, .Rows = 2, .BytesWritten = 12};
    TW_UINT16 colors = 16;

    // `sent` starts at 0 on every call and the lambda holds it by reference, so the channel must
    // not outlive the fetch.
    SFetchedImage Fetch() const {
        int sent = 0;
        return FetchMemoryImage(CSourceChannel([&](TW_UINT32, TW_UINT16 dat, TW_UINT16, void* data) {
            switch (dat) {
            case DAT_IMAGEINFO: *static_cast<TW_IMAGEINFO*>(data) = info; break;
            // The minimum is 16 bytes and the maximum 64. A 12-byte strip fits, but the reader's
            // buffer must have all 64 bytes, because the transfer below fills that many.
            case DAT_SETUPMEMXFER: *static_cast<TW_SETUPMEMXFER*>(data) = {16, 64, 0}; break;
            case DAT_PALETTE8: static_cast<TW_PALETTE8*>(data)->NumColors = colors; break;
            case DAT_IMAGEMEMXFER:
                // The fill must come first: assigning `strip` replaces the whole structure, and
                // with it the pointer to the reader's buffer. The fill value is the strip's
                // number, so rows 0 and 1 hold 1 and rows 4 and 5 hold 3.
                std::memset(static_cast<TW_IMAGEMEMXFER*>(data)->Memory.TheMem, ++sent, 64);
                *static_cast<TW_IMAGEMEMXFER*>(data) = strip;
                return sent == 3 ? TWRC_XFERDONE : TWRC_SUCCESS;
            default: return TWRC_FAILURE;
            }
            return TWRC_SUCCESS;
        }));
    }
};

SExtImageInfo ReadExtInfo(uint32_t barcodeCount, const std::function<void(TW_INFO&)>& answer, uint32_t options = 0) {
    const CSourceChannel source([&](TW_UINT32, TW_UINT16, TW_UINT16, void* data) {
        auto* request = static_cast<TW_EXTIMAGEINFO*>(data);
        // TWAIN declares Info with one element and lets the others follow it in memory, so the
        // span is built from NumInfos.
        for (TW_INFO& info : std::span(request->Info, request->NumInfos)) {
            info = {info.InfoID, TWTY_UINT32, 1, TWRC_SUCCESS, barcodeCount};
            if (info.InfoID == TWEI_BARCODECOUNT) continue;
            // An item counts as unsupported unless `answer` overwrites it, so a test spells out
            // only the items that it is about.
            info.ReturnCode = TWRC_INFONOTSUPPORTED;
            answer(info);
        }
        return TWRC_SUCCESS;
    });
    return ReadExtImageInfo(source, options);
}

// bit_cast compiles only for an item as wide as TW_UINTPTR, hence the handles and size_t values
// that the tests pass.
void Answer(TW_INFO& info, TW_UINT16 type, TW_UINT16 count, auto item) {
    info = {info.InfoID, type, count, TWRC_SUCCESS, std::bit_cast<TW_UINTPTR>(item)};
}

}  // namespace

TEST(LyingSource, APageIsAsLongAsWhatArrives) {
    // The strips decide the height, not TW_IMAGEINFO: three strips of two rows give 6, whether the
    // stated length is unknown, too short, right or too long.
    for (const int statedLength : {-1, 1, 6, 5000}) {
        StripSource source;
        source.info.ImageLength = statedLength;
        const SFetchedImage image = source.Fetch();
        ASSERT_EQ(image.returnCode, TWRC_XFERDONE) << statedLength;
        const DibView dib = ViewOf(image.data);
        EXPECT_EQ(dib.Height(), 6);
        EXPECT_EQ(dib.RowFromTop(0)[5], 1);
        EXPECT_EQ(dib.RowFromTop(5)[5], 3);
    }
}

TEST(LyingSource, ImpossibleStripsAreRefused) {
    // For example, 65 bytes do not fit the 64-byte buffer, three rows of 6 bytes need 18 where 12
    // were written, a row of 5 bytes cannot hold six 8-bit pixels, and 0x10000 times 0x10000 is
    // 2^32, which wraps to 0 in 32 bits.
    const std::function<void(StripSource&)> lies[] = {
        [](StripSource& s) { s.strip.BytesWritten = 65; },
        [](StripSource& s) { s.strip.Rows = 3; },
        [](StripSource& s) { s.strip.Rows = 0xFFFFFFFF; },
        [](StripSource& s) { s.strip.Rows = 0; },
        [](StripSource& s) { s.strip.BytesPerRow = 5; },
        [](StripSource& s) { s.strip.BytesPerRow = 0xFFFFFFFF; },
        [](StripSource& s) { s.colors = 257; },
        [](StripSource& s) { s.info.ImageWidth = -1; },
        [](StripSource& s) { s.info.ImageWidth = s.info.ImageLength = 0x10000; },
        [](StripSource& s) { s.info.BitsPerPixel = 0; },
    };
    for (const auto& lie : lies) {
        StripSource source;
        lie(source);
        const SFetchedImage image = source.Fetch();
        // `lie` refers to the array element itself, so the subtraction gives its index.
        EXPECT_EQ(image.error, ErrorCode::BmpFormatError) << "lie " << &lie - lies;
        EXPECT_FALSE(image.data);
    }
}

TEST(LyingSource, AContainerIsNeverReadBeyondItsBlock) {
    CCapWorkArea area;
    // Claims 0xFFFFFFFF items and a current index of 7, but the block ends after two 16-bit
    // values.
    const CCapContainer list({0, TWON_ENUMERATION, Block(TWTY_INT16, 0xFFFFFFFFu, 7u, 0u, int16_t{-2}, int16_t{5})});
    list.CopyTo(area);
    EXPECT_EQ(area.ItemCount(), 2u);
    // Looks one place past the two items to see that nothing was copied there.
    EXPECT_THAT(std::span(area.Items().values, 3), ElementsAre(-2, 5, 0));
    EXPECT_EQ(list.Item(list.CurrentIndex()).bytes.size(), 0u);

    // The explicit length keeps the zero byte of the item type, which is 9, TWTY_STR32, in
    // little-endian order. That type is an array of 34 characters, so 33 of the 300 remain beside
    // the terminator.
    CCapContainer({0, TWON_ONEVALUE, TextBlock(std::string("\x09\0", 2) + std::string(300, 'x'))}).CopyTo(area);
    EXPECT_EQ(area.valueString, std::string(33, 'x'));

    struct LongArray {
        TW_UINT16 items[1200];
    } many = {};
    // The block really has 1200 items. numItems keeps the stated count, while the items that can
    // be used stop at kMaxCapItems.
    CCapContainer({0, TWON_ARRAY, Block(TWTY_UINT16, 1200u, fields::Raw(many))}).CopyTo(area);
    EXPECT_EQ(area.array.numItems, 1200u);
    EXPECT_EQ(area.ItemCount(), kMaxCapItems);

    EXPECT_EQ(CCapContainer({0, TWON_ARRAY, Block(TWTY_UINT16)}).Count(), 0u);
    EXPECT_FALSE(CCapContainer({0, TWON_ARRAY, reinterpret_cast<TW_HANDLE>(0x1234)}));
}

TEST(LyingSource, OneGroupForEachBarcodeFillsThemInTurn) {
    size_t group = 0;
    const SExtImageInfo info = ReadExtInfo(2, [&](TW_INFO& entry) {
        // Counts the groups by their type entries, so the type has to be asked for before the
        // text: otherwise the first text would see group 0 and become "second".
        if (entry.InfoID == TWEI_BARCODETYPE) Answer(entry, TWTY_UINT32, 1, ++group);
        if (entry.InfoID == TWEI_BARCODETEXT) Answer(entry, TWTY_STR32, 1, TextBlock(group == 1 ? "first" : "second"));
    });
    EXPECT_THAT(info.barcodes,
                ElementsAre(SScannedBarcode{.type = 1, .text = "first"}, SScannedBarcode{.type = 2, .text = "second"}));
}

TEST(LyingSource, ExtendedInformationIsBoundedByItsBlocks) {
    // Two lengths stand where 900 are claimed. The first takes "abc" from "abcde", and the second,
    // far too large, gets only the "de" that is left.
    const TW_HANDLE sharedLengths = Block(3u, 0xFFFFFFFFu);
    const auto answer = [&](TW_INFO& entry) {
        if (entry.InfoID == TWEI_BARCODETEXTLENGTH) Answer(entry, TWTY_UINT32, 900, sharedLengths);
        if (entry.InfoID == TWEI_BARCODETEXT) Answer(entry, TWTY_HANDLE, 900, TextBlock("abcde"));
        if (entry.InfoID == TWEI_BOOKNAME) Answer(entry, TWTY_STR255, 1, size_t{0x1234});
        if (entry.InfoID == TWEI_PAGENUMBER) Answer(entry, TWTY_INT16, 60000, Block(int16_t{-1}, int16_t{4}));
        if (entry.InfoID == TWEI_PAGESIDE) Answer(entry, TWTY_FIX32, 1, size_t{1});
    };
    const SExtImageInfo info = ReadExtInfo(0x7FFFFFFF, answer, TransferOption::kShortExtInfo);

    ASSERT_EQ(info.barcodes.size(), 1024u);
    EXPECT_EQ(info.barcodes[0].text, "abc");
    EXPECT_EQ(info.barcodes[1].text, "de");
    EXPECT_THAT(
        info.others,
        IsSupersetOf({SExtInfoItem{"TWEI_BOOKNAME", ExtInfoKind::Text, {}, {}, "not handle"},
                      SExtInfoItem{"TWEI_PAGENUMBER", ExtInfoKind::Integers, {-1, 4}},
                      SExtInfoItem{"TWEI_PAGESIDE", ExtInfoKind::Failure, {}, {}, "Unsupporetd Type: 0x0007"}}));
}
