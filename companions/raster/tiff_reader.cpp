/*
 * Reads the pages of a TIFF file as upright DIBs, along with their text fields. Opening counts the
 * pages and refuses a chain that loops. ReadPage then selects a page in the shared libtiff handle,
 * and its layout decides the route: strips or tiles are decoded and mapped row by row where a DIB
 * depth matches, and other layouts go through the library's RGBA conversion. Complaints gathered
 * during decoding are checked before the image is turned upright. The field getters read whichever
 * page the handle is on, so the selection has to come first.
 */
#include "raster/tiff_reader.h"

#include <cstring>
#include <functional>
#include <new>

#include "foundation/scope_exit.h"
#include "raster/cielab.h"

namespace {

// ReadTexts fetches each of these as a const char*, so a tag of another type must not be added.
constexpr uint32_t kTextTags[] = {
    TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,   TIFFTAG_MODEL,        TIFFTAG_PAGENAME,
    TIFFTAG_SOFTWARE,     TIFFTAG_DATETIME,         TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT,
};

// The layout of the samples as the decoder delivers them, which may differ from what the file
// states: see the JPEG case in ReadFormat. The order of the fields matters to the initializer
// there.
struct PageFormat {
    uint32_t width;
    uint32_t height;
    uint16_t sampleBits;
    uint16_t samples;
    uint16_t photometric;
    RasterResolution resolution;

    bool IsGray() const { return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK; }
};

RasterResolution ReadResolution(const TiffFile& file) {
    const auto unit = file.Get<uint16_t>(TIFFTAG_RESOLUTIONUNIT);
    // Without a unit the two numbers give no more than a ratio, so zeros are returned and
    // AllocateRaster puts in its default. With centimetres, 118.11 becomes 300 dpi.
    if (unit == RESUNIT_NONE) return {};
    const double unitsPerInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
    return {file.Get<float>(TIFFTAG_XRESOLUTION) * unitsPerInch, file.Get<float>(TIFFTAG_YRESOLUTION) * unitsPerInch};
}

PageFormat ReadFormat(const TiffFile& file) {
    PageFormat format{file.Get<uint32_t>(TIFFTAG_IMAGEWIDTH),    file.Get<uint32_t>(TIFFTAG_IMAGELENGTH),
                      file.Get<uint16_t>(TIFFTAG_BITSPERSAMPLE), file.Get<uint16_t>(TIFFTAG_SAMPLESPERPIXEL),
                      file.Get<uint16_t>(TIFFTAG_PHOTOMETRIC),   ReadResolution(file)};
    if (format.photometric == PHOTOMETRIC_YCBCR && file.Get<uint16_t>(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG &&
        file.Get<uint16_t>(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG) {
        // Changes the handle and not just the result: the JPEG decoder now converts to RGB itself
        // and undoes any subsampling. It has to happen before a strip or tile is measured or
        // decoded. YCbCr in separate planes is left for ReadConverted.
        file.Set(TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        format.photometric = PHOTOMETRIC_RGB;
    }
    return format;
}

// The depth of the DIB whose rows the page's samples map onto one for one; 0 when there is none.
int DirectBitCount(const TiffFile& file, const PageFormat& format) {
    if (file.Get<uint16_t>(TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT) return 0;
    const bool interleaved = file.Get<uint16_t>(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
    switch (format.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB: return interleaved && format.samples == 3 && format.sampleBits == 8 ? 24 : 0;
    case PHOTOMETRIC_SEPARATED: {
        const bool isCmyk = file.Get<uint16_t>(TIFFTAG_INKSET) == INKSET_CMYK && format.samples == 4;
        return interleaved && isCmyk && (format.sampleBits == 8 || format.sampleBits == 16) ? 24 : 0;
    }
    default: break;
    }
    if (format.samples != 1 || !(format.IsGray() || format.photometric == PHOTOMETRIC_PALETTE)) return 0;
    if (format.sampleBits == 16 && format.IsGray()) return 8;
    return format.sampleBits == 1 || format.sampleBits == 4 || format.sampleBits == 8 ? format.sampleBits : 0;
}

void ReadPalette(const TiffFile& file, std::span<RgbQuad> palette) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    file.Check(TIFFGetField(file.get(), TIFFTAG_COLORMAP, &red, &green, &blue));
    // Some old writers put 8-bit values where 16-bit ones belong.
    int shift = 0;
    // The whole map is searched before a value is converted, since one value above 255 settles the
    // scale for all. With 16-bit values 0xFFFF becomes 255; if no value exceeds 255, they are
    // taken as they are.
    for (size_t index = 0; index < palette.size(); ++index) {
        if ((red[index] | green[index] | blue[index]) > UINT8_MAX) shift = 8;
    }
    const auto narrow = [shift](uint16_t value) { return static_cast<uint8_t>(value >> shift); };
    for (size_t index = 0; index < palette.size(); ++index) {
        palette[index] = {narrow(blue[index]), narrow(green[index]), narrow(red[index])};
    }
}

// Turns `pixelCount` pixels of a row as the file stores them into those of the DIB.
using StoreRow = std::function<void(const uint8_t* from, uint8_t* to, size_t pixelCount)>;

WhitePoint WhitePointOf(const TiffFile& file) {
    // The pointer leads to the x and y of the white point in the library's own memory, so they are
    // copied at once.
    const auto* chromaticity = file.Get<float*>(TIFFTAG_WHITEPOINT);
    return chromaticity ? WhitePoint{chromaticity[0], chromaticity[1]} : kD50;
}

// Deeper samples are cut to their high byte, which the library has put last.
StoreRow StoreFor(const TiffFile& file, const PageFormat& format) {
    // Bytes per sample, which is 0 below 8 bits; the CMYK conversion that uses it gets 8 or 16
    // bits.
    const size_t sampleSize = format.sampleBits / 8;
    switch (format.photometric) {
    case PHOTOMETRIC_RGB: return SwapRedAndBlue;
    case PHOTOMETRIC_SEPARATED:
        return [sampleSize](const uint8_t* from, uint8_t* to, size_t pixelCount) {
            for (size_t x = 0; x < pixelCount; ++x) {
                // Points at the high byte of the first ink: offset 4x for 8-bit samples, and 8x +
                // 1 for 16-bit ones. The other inks follow at steps of one sample.
                const uint8_t* ink = from + (4 * x + 1) * sampleSize - 1;
                WriteBgr(to, static_cast<int>(x),
                         FromCmyk(ink[0], ink[sampleSize], ink[2 * sampleSize], ink[3 * sampleSize]));
            }
        };
    case PHOTOMETRIC_CIELAB:
        // The converter is built once here and kept in the function, so rows do not repeat its
        // setup. L is unsigned, but a and b are signed bytes: 0xFF means -1.
        return [toSrgb = LabToSrgb(WhitePointOf(file))](const uint8_t* from, uint8_t* to, size_t pixelCount) {
            for (size_t x = 0; x < pixelCount; ++x, from += 3) {
                WriteBgr(to, static_cast<int>(x),
                         toSrgb(from[0], static_cast<int8_t>(from[1]), static_cast<int8_t>(from[2])));
            }
        };
    default: break;
    }
    // The DIB keeps the black-to-white palette from AllocateRaster, so pages where 0 is white have
    // their samples inverted. As a sample's maximum is all ones, inverting whole bytes works for
    // 1, 4 and 8 bits alike. Palette indexes pass unchanged.
    const uint8_t flip = format.photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0;
    if (format.sampleBits == 16) {
        return [flip](const uint8_t* from, uint8_t* to, size_t pixelCount) {
            for (size_t x = 0; x < pixelCount; ++x) {
                to[x] = from[2 * x + 1] ^ flip;
            }
        };
    }
    return [flip, bits = format.sampleBits](const uint8_t* from, uint8_t* to, size_t pixelCount) {
        // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes.
        const size_t size = (pixelCount * bits + 7) / 8;
        std::transform(from, from + size, to, [flip](uint8_t samples) { return samples ^ flip; });
    };
}

// The first `rows` rows of a strip or tile.
struct CodedBlock {
    uint32_t index;
    size_t rows;
    size_t rowSize;
};

void DecodeBlock(const TiffFile& file, const CodedBlock& block, MutableByteView samples) {
    const auto decode = TIFFIsTiled(file.get()) ? TIFFReadEncodedTile : TIFFReadEncodedStrip;
    const tmsize_t size = decode(file.get(), block.index, samples.data(), std::ssize(samples));
    // The comparison is signed so that the -1 of a failed call counts as too little. A block may
    // deliver more than is asked for, as a tile that reaches below the page does.
    file.Check(size >= static_cast<tmsize_t>(block.rows * block.rowSize));
}

// The library reports success for Group 4 data that ends early, and leaves the remaining rows as they were. So the last
// row is marked beforehand; a second mark tells a row that happens to equal the first from one that was never reached.
void DecodeGroup4Block(const TiffFile& file, const CodedBlock& block, MutableByteView samples) {
    const MutableByteView lastRow = samples.subspan((block.rows - 1) * block.rowSize, block.rowSize);
    // A last row that is truly all 0xFF looks untouched after the first pass, but the second pass
    // fills it with 0x00 and finds 0xFF again. A row never reached keeps both marks. The second
    // decoding happens just for rows that equal the first mark.
    for (const uint8_t mark : {0xFF, 0x00}) {
        std::ranges::fill(lastRow, mark);
        DecodeBlock(file, block, samples);
        if (std::ranges::count(lastRow, mark) != std::ssize(lastRow)) return;
    }
    throw RasterError("the fax data ends before the last row");
}

// A strip is read as a tile that is as wide as the page.
void ReadBlocks(const TiffFile& file, const PageFormat& format, const MutableDibView& image) {
    const bool tiled = TIFFIsTiled(file.get());
    const size_t blockWidth = tiled ? file.Get<uint32_t>(TIFFTAG_TILEWIDTH) : format.width;
    // The number of rows per strip may far exceed the page, as its default does, so it is limited
    // to the height before a buffer is sized by it.
    const size_t blockHeight = tiled ? file.Get<uint32_t>(TIFFTAG_TILELENGTH)
                                     : std::min(file.Get<uint32_t>(TIFFTAG_ROWSPERSTRIP), format.height);
    const int pixelBits = format.sampleBits * format.samples;
    // This also refuses a block width or height of 0, with which the loops below would never
    // advance.
    CheckBufferSize(blockWidth, blockHeight, pixelBits);
    // With widths in multiples of 8, each tile starts on a whole byte of the DIB row at any depth,
    // as the offset `left * BitCount / 8` needs.
    if (tiled && blockWidth % 8 != 0) throw RasterError("unsupported tile width");

    const size_t rowSize = (blockWidth * pixelBits + 7) / 8;
    GlobalBlock block = GlobalBlock::AllocateZeroed(rowSize * blockHeight);
    if (!block) throw std::bad_alloc();
    const bool isGroup4 = file.Get<uint16_t>(TIFFTAG_COMPRESSION) == COMPRESSION_CCITTFAX4;
    const auto decodeBlock = isGroup4 ? DecodeGroup4Block : DecodeBlock;
    const StoreRow store = StoreFor(file, format);

    // TIFF numbers its blocks from left to right and then downwards, which is the order of these
    // loops. Separate planes would add further blocks, but DirectBitCount does not let such pages
    // of several samples through.
    uint32_t blockIndex = 0;
    for (size_t top = 0; top < format.height; top += blockHeight) {
        // The last block is cut at the page's edge: 100 rows in strips of 64 give 64 and then 36.
        // The width is cut likewise below, where 300 pixels in tiles of 256 leave 44 for the
        // second.
        const size_t rows = std::min(blockHeight, format.height - top);
        for (size_t left = 0; left < format.width; left += blockWidth) {
            decodeBlock(file, {blockIndex++, rows, rowSize}, block);
            for (size_t row = 0; row < rows; ++row) {
                uint8_t* to = image.RowFromTop(static_cast<int>(top + row)) + left * image.BitCount() / 8;
                store(block.data() + row * rowSize, to, std::min(blockWidth, format.width - left));
            }
        }
    }
}

// The library multiplies colours by their alpha, but leaves greys as they are stored.
RgbQuad Flatten(uint32_t pixel, bool premultiplied) {
    const auto alpha = static_cast<uint8_t>(TIFFGetA(pixel));
    const RgbQuad color = RgbQuad::FromColorRef(pixel);
    if (!premultiplied) return OverWhite(color, alpha);
    // A premultiplied sample lacks just the white that shows through: 100 at alpha 128 becomes 100
    // + 127 = 227. The limit catches samples larger than their alpha, which would wrap round in a
    // byte.
    const auto addPaper = [alpha](uint8_t sample) { return static_cast<uint8_t>(std::min(sample + 255 - alpha, 255)); };
    return {addPaper(color.blue), addPaper(color.green), addPaper(color.red)};
}

// Everything else (CMYK with alpha, other inks, alpha, separate planes, old JPEG) goes through the library's own
// conversion.
NewDib ReadConverted(const TiffFile& file, const PageFormat& format) {
    // Covers both the 32-bit pixels allocated below and the file's own samples, whichever take
    // more room.
    CheckBufferSize(format.width, format.height, std::max(32, format.sampleBits * format.samples));
    char complaint[1024] = "";
    TIFFRGBAImage converter;
    if (!TIFFRGBAImageBegin(&converter, file.get(), TRUE, complaint)) throw RasterError(complaint);
    const ScopeExit end([&] { TIFFRGBAImageEnd(&converter); });
    // Otherwise the library would turn the rows itself, and ReadPage would apply the orientation a
    // second time.
    converter.req_orientation = converter.orientation;  // rows as they are stored

    GlobalBlock block = GlobalBlock::AllocateZeroed(sizeof(uint32_t) * format.width * format.height);
    if (!block) throw std::bad_alloc();
    auto* pixel = reinterpret_cast<uint32_t*>(block.data());
    file.Check(TIFFRGBAImageGet(&converter, pixel, format.width, format.height));

    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetField(file.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const uint16_t alphaKind = extraCount != 0 ? extraKinds[0] : EXTRASAMPLE_UNSPECIFIED;
    // Without a declared alpha the pixels are made opaque, so that Flatten leaves their colours as
    // they are.
    const uint32_t forcedAlpha = alphaKind == EXTRASAMPLE_UNSPECIFIED ? 0xFF000000 : 0;
    // Grey with unassociated alpha is the one case that Flatten must still multiply. Associated
    // alpha is premultiplied in the file, and the library has done it for colours.
    const bool premultiplied = alphaKind == EXTRASAMPLE_ASSOCALPHA || !format.IsGray();

    NewDib image = AllocateRaster(format.width, format.height, 24, format.resolution);
    for (int y = 0; y < image.view.Height(); ++y) {
        for (int x = 0; x < image.view.Width(); ++x) {
            WriteBgr(image.view.RowFromTop(y), x, Flatten(*pixel++ | forcedAlpha, premultiplied));
        }
    }
    return image;
}

NewDib ReadStored(const TiffFile& file, const PageFormat& format) {
    const int bitCount = DirectBitCount(file, format);
    if (bitCount == 0) return ReadConverted(file, format);
    NewDib image = AllocateRaster(format.width, format.height, bitCount, format.resolution);
    // Grey pages skip this and keep the ramp that AllocateRaster made.
    if (format.photometric == PHOTOMETRIC_PALETTE) ReadPalette(file, image.view.Palette());
    ReadBlocks(file, format, image.view);
    return image;
}

// These decoders complain of damage that spoils the rest of a strip, and report success all the same. Group 3 is not
// among them: there damage costs one row, and a received fax may well have a few such.
bool HidesLostRows(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX4 ||
           compression == COMPRESSION_JPEG;
}

// Orientations 1 to 4 mirror the stored image; 5 to 8 are the same four after exchanging rows and columns.
NewDib MakeUpright(const DibView& stored, int orientation, RasterResolution resolution) {
    const bool transposed = orientation >= ORIENTATION_LEFTTOP;
    const int mirroring = transposed ? orientation - 4 : orientation;
    const bool mirrorX = mirroring == ORIENTATION_TOPRIGHT || mirroring == ORIENTATION_BOTRIGHT;
    const bool mirrorY = mirroring == ORIENTATION_BOTRIGHT || mirroring == ORIENTATION_BOTLEFT;
    const int width = transposed ? stored.Height() : stored.Width();
    const int height = transposed ? stored.Width() : stored.Height();
    const int bitCount = stored.BitCount();
    // The axes change places, and their resolutions with them; a fax often has different ones.
    if (transposed) std::swap(resolution.x, resolution.y);

    NewDib upright = AllocateRaster(width, height, bitCount, resolution);
    upright.view.SetPalette(stored.Palette());
    for (int y = 0; y < height; ++y) {
        uint8_t* to = upright.view.RowFromTop(y);
        for (int x = 0; x < width; ++x) {
            // Mirroring uses the upright size, so it has to come before the exchange, which then
            // yields stored coordinates.
            int column = mirrorX ? width - 1 - x : x;
            int row = mirrorY ? height - 1 - y : y;
            if (transposed) std::swap(column, row);
            if (stored.IsIndexed()) {
                WriteIndex(to, x, bitCount, ReadIndex(stored.RowFromTop(row), column, bitCount));
            } else {
                WriteBgr(to, x, ReadBgr(stored.RowFromTop(row), column));
            }
        }
    }
    return upright;
}

}  // namespace

TiffReader::TiffReader(ByteStore& store) : m_file(store, TiffFile::Mode::Read) {
    m_file.TakeComplaint();
    // Counting walks the whole chain, so a complaint from it means that the chain breaks off
    // early. The complaints of opening are dropped beforehand to keep them apart. Pages found up
    // to the break remain readable, and CheckComplete is there for callers that need them all.
    m_pageCount = static_cast<int>(TIFFNumberOfDirectories(m_file.get()));
    m_file.Check(m_pageCount > 0);
    m_complete = !m_file.TakeComplaint();
    // Nothing of such a file is read: those who count on its pages could not be told where they end.
    if (!m_file.ChainEndsAfter(m_pageCount)) throw RasterError("the pages of the TIFF file lead back to one another");
}

void TiffReader::CheckComplete() const {
    if (!m_complete) throw RasterError("the TIFF file ends before its last page");
}

NewDib TiffReader::ReadPage(int index) {
    if (index != m_currentPage) {
        // Choosing a page by number walks the file from its first page.
        const bool isNext = m_currentPage >= 0 && index == m_currentPage + 1;
        // Forgotten until the move has succeeded, so that after a failure the next call selects
        // its page by number and does not trust the handle's place.
        m_currentPage = -1;
        m_file.Check(isNext ? TIFFReadDirectory(m_file.get()) : TIFFSetDirectory(m_file.get(), index));
        m_currentPage = index;
    }
    const PageFormat format = ReadFormat(m_file);
    // Drops complaints about the page's fields, so that the check after ReadStored sees those of
    // decoding alone.
    m_file.TakeComplaint();
    NewDib stored = ReadStored(m_file, format);
    // Check throws the complaint itself, which is why it is looked at here without being taken.
    if (HidesLostRows(m_file.Get<uint16_t>(TIFFTAG_COMPRESSION))) m_file.Check(!m_file.HasComplained());
    const auto orientation = m_file.Get<uint16_t>(TIFFTAG_ORIENTATION);
    if (orientation <= ORIENTATION_TOPLEFT) return stored;
    return MakeUpright(stored.view, orientation, format.resolution);
}

// Reads the page that the handle is on, which is the one last chosen by ReadPage. Absent tags are
// left out, and each text is copied, as the library's pointer does not outlast a change of page.
std::vector<TiffField> TiffReader::ReadTexts() const {
    std::vector<TiffField> texts;
    for (const uint32_t tag : kTextTags) {
        if (const auto* text = m_file.Get<const char*>(tag)) texts.push_back({tag, text, true});
    }
    return texts;
}
