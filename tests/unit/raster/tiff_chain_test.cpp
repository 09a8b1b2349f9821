/*
 * Builds tiny TIFF files byte by byte, with page links that may loop, and checks how the reader
 * and the writer take them. ChainOfPages makes the file, and the test runs each chain in three
 * layouts, through a TiffReader and through a TiffWriter that appends to a copy. A loop in the
 * main chain must be refused by both, with the copy left as it was; a loop among sub-pages does no
 * harm.
 */
#include <gmock/gmock.h>

#include "raster/tiff_reader.h"
#include "raster/tiff_writer.h"

namespace {

// One page of a hand-made TIFF: the page that its link leads to, and the one that its SubIFD tag names (-1: none).
struct Ifd {
    int next = -1;
    int subIfd = -1;
};

// The first two are classic TIFF with 4-byte offsets; Big is BigTIFF with 8-byte offsets, written
// little-endian here.
enum class Layout { LittleEndian, BigEndian, Big };

// Pages of one grey pixel each, one after another, the first of them named by the header. Links may lead anywhere.
ByteVector ChainOfPages(Layout layout, std::initializer_list<Ifd> ifds) {
    const bool isBig = layout == Layout::Big;
    const bool isBigEndian = layout == Layout::BigEndian;
    ByteVector file;
    // Appends the low bytes of a value in the file's byte order: 42 in two bytes is 2A 00, or 00
    // 2A when big-endian.
    const auto put = [&](uint64_t value, size_t size) {
        for (size_t index = 0; index < size; ++index) {
            const size_t shift = 8 * (isBigEndian ? size - 1 - index : index);
            file.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    const size_t offsetSize = isBig ? 8 : 4;
    const size_t headerSize = isBig ? 16 : 8;
    const size_t pixel = headerSize;
    const size_t firstIfd = pixel + 2;  // word-aligned
    // Must equal the number of entry calls made for each page below. As it is the same for all,
    // offsetOf can name a page that has not been written yet.
    const size_t entryCount = 10;
    // Count, entries and the link to the next page: 2 + 120 + 4 = 126 bytes in classic TIFF, 8 +
    // 200 + 8 = 216 in BigTIFF.
    const size_t ifdSize = (isBig ? 8 + 20 * entryCount : 2 + 12 * entryCount) + offsetSize;
    // Page 1 of a classic file lies at 10 + 126 = 136. No page gives 0, the offset that ends a
    // chain.
    const auto offsetOf = [&](int ifd) { return ifd < 0 ? 0 : firstIfd + ifd * ifdSize; };

    file.push_back(isBigEndian ? 'M' : 'I');
    file.push_back(isBigEndian ? 'M' : 'I');
    put(isBig ? 43 : 42, 2);
    // BigTIFF alone states its offset size, followed by a reserved zero.
    if (isBig) put(8, 2), put(0, 2);
    put(firstIfd, offsetSize);
    // The one pixel that all pages share, then a byte of padding that brings the first directory
    // to an even offset.
    file.push_back(0x80);
    file.push_back(0);
    for (const Ifd& ifd : ifds) {
        // A SHORT sits at the start of its field, a LONG fills it.
        const auto entry = [&](uint16_t tag, uint16_t type, uint64_t value) {
            put(tag, 2);
            put(type, 2);
            put(1, isBig ? 8 : 4);
            const size_t valueSize = type == TIFF_SHORT ? 2 : type == TIFF_IFD8 ? 8 : 4;
            put(value, valueSize);
            put(0, offsetSize - valueSize);
        };
        put(entryCount, isBig ? 8 : 2);
        // TIFF wants the entries in ascending order of tag. SubIFD and PlanarConfig both rank
        // above the others, so either can take the last place.
        entry(TIFFTAG_IMAGEWIDTH, TIFF_SHORT, 1);
        entry(TIFFTAG_IMAGELENGTH, TIFF_SHORT, 1);
        entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8);
        entry(TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_NONE);
        entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK);
        entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, pixel);
        entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
        entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1);
        entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1);
        if (ifd.subIfd >= 0) {
            entry(TIFFTAG_SUBIFD, isBig ? TIFF_IFD8 : TIFF_IFD, offsetOf(ifd.subIfd));
        } else {
            entry(TIFFTAG_PLANARCONFIG, TIFF_SHORT, PLANARCONFIG_CONTIG);
        }
        put(offsetOf(ifd.next), offsetSize);
    }
    return file;
}

constexpr char kLoop[] = "the pages of the TIFF file lead back to one another";

TEST(TiffChain, AChainOfPagesThatLeadsBackIsDamageThatAnAppendNeverFollows) {
    const struct {
        const char* name;
        std::initializer_list<Ifd> ifds;
        // Counts the main chain alone: the case with four directories, two of them sub-pages, has
        // 2 pages.
        int pageCount;       // of a whole file
        const char* damage;  // none: the file is whole
    } cases[] = {
        {"one page", {{}}, 1, nullptr},
        {"three pages", {{1}, {2}, {}}, 3, nullptr},
        {"a page that leads to itself", {{0}}, 0, kLoop},
        {"the second page leads to the first", {{1}, {0}}, 0, kLoop},
        {"the third page leads to the second", {{1}, {2}, {1}}, 0, kLoop},
        {"a sub-page chain that leads back", {{1, 2}, {}, {3}, {2}}, 2, nullptr},
        {"a sub-page that is its own page", {{-1, 0}}, 1, nullptr},
    };
    const ByteVector onePage = ChainOfPages(Layout::LittleEndian, {{}});
    ReadOnlyStore onePageFile(onePage);
    const NewDib pixel = TiffReader(onePageFile).ReadPage(0);
    for (const Layout layout : {Layout::LittleEndian, Layout::BigEndian, Layout::Big}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(testing::Message() << test.name << ", layout " << static_cast<int>(layout));
            const ByteVector original = ChainOfPages(layout, test.ifds);
            ReadOnlyStore file(original);
            MemoryStore appended;
            appended.WriteAt(0, original);
            // The writer is a temporary, gone by the end of the statement and so before the store
            // is read again.
            const auto append = [&] { TiffWriter(appended).AddPage(pixel.view, {}); };
            if (test.damage) {
                try {
                    // The constructor itself has to find the loop, as no page is asked for.
                    const TiffReader reader(file);
                    ADD_FAILURE() << "it was read";
                } catch (const RasterError& error) {
                    EXPECT_STREQ(error.what(), test.damage);
                }
                EXPECT_THROW(append(), RasterError);
                // The refused append must not have written anything before it threw.
                EXPECT_TRUE(std::ranges::equal(appended.Bytes(), original));
                continue;
            }
            TiffReader reader(file);
            EXPECT_NO_THROW(reader.CheckComplete());
            EXPECT_EQ(reader.PageCount(), test.pageCount);
            EXPECT_EQ(reader.ReadPage(test.pageCount - 1).view.RowFromTop(0)[0], 0x80);
            append();
            EXPECT_EQ(TiffReader(appended).PageCount(), test.pageCount + 1);
        }
    }
}

}  // namespace
