#include "raster/tiff_writer.h"

#include <cstring>

#include "raster/tiff_reader.h"

namespace {

constexpr size_t kStripSize = 256 * 1024;
constexpr size_t kStripRowMultiple = 16;  // the height of a JPEG block with halved chroma

// How a DIB's pixels appear in the file.
struct PageLayout {
    uint16_t photometric;
    int sampleBits;
    int samples;
    void (*readRow)(const DibView& image, int y, uint8_t* out);
};

void ReadStoredRow(const DibView& image, int y, uint8_t* out) {
    std::memcpy(out, image.RowFromTop(y), PackedRowSize(image));
}

PageLayout ChooseLayout(const DibView& image, uint16_t compression) {
    if (compression == COMPRESSION_JPEG) {
        if (image.HasGrayPalette()) return {PHOTOMETRIC_MINISBLACK, 8, 1, ReadGrayRow};
        return {PHOTOMETRIC_YCBCR, 8, 3, ReadRgbRow};
    }
    if (!image.IsIndexed()) return {PHOTOMETRIC_RGB, 8, 3, ReadRgbRow};
    if (IsBlackAndWhite(image)) return {PHOTOMETRIC_MINISWHITE, 1, 1, ReadInkRow};
    if (HasGrayRamp(image)) return {PHOTOMETRIC_MINISBLACK, image.BitCount(), 1, ReadStoredRow};
    return {PHOTOMETRIC_PALETTE, image.BitCount(), 1, ReadStoredRow};
}

bool IsFax(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4;
}

void WritePalette(const TiffFile& file, const DibView& image) {
    constexpr int kTo16Bits = 0x0101;
    std::array<uint16_t, kMaxPaletteSize> red, green, blue;
    const ColorTable palette = image.FullPalette();
    for (size_t index = 0; index < palette.size(); ++index) {
        red[index] = palette[index].red * kTo16Bits;
        green[index] = palette[index].green * kTo16Bits;
        blue[index] = palette[index].blue * kTo16Bits;
    }
    file.Set(TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

void DescribePage(const TiffFile& file, const DibView& image, const PageLayout& layout, TiffCoding coding) {
    file.Set(TIFFTAG_IMAGEWIDTH, image.Width());
    file.Set(TIFFTAG_IMAGELENGTH, image.Height());
    file.Set(TIFFTAG_BITSPERSAMPLE, layout.sampleBits);
    file.Set(TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    file.Set(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    file.Set(TIFFTAG_PHOTOMETRIC, layout.photometric);
    file.Set(TIFFTAG_COMPRESSION, coding.compression);
    file.Set(TIFFTAG_XRESOLUTION, static_cast<double>(image.XDpi()));
    file.Set(TIFFTAG_YRESOLUTION, static_cast<double>(image.YDpi()));
    file.Set(TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);

    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        WritePalette(file, image);
    } else if (coding.compression == COMPRESSION_LZW && layout.sampleBits == 8) {
        file.Set(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else if (coding.compression == COMPRESSION_JPEG) {
        file.Set(TIFFTAG_JPEGQUALITY, std::clamp(coding.quality, 1, 100));
        file.Set(TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
}

// libtiff knows these only while their compression is in use.
bool BelongsToACompression(uint32_t tag) {
    return tag == TIFFTAG_GROUP3OPTIONS || tag == TIFFTAG_GROUP4OPTIONS || tag == TIFFTAG_PREDICTOR ||
           tag == TIFFTAG_JPEGTABLES || (tag >= TIFFTAG_BADFAXLINES && tag <= TIFFTAG_CONSECUTIVEBADFAXLINES) ||
           (tag >= TIFFTAG_JPEGPROC && tag <= TIFFTAG_JPEGACTABLES);
}

bool TakesText(const TIFFField* known) {
    return TIFFFieldDataType(known) == TIFF_ASCII && !TIFFFieldPassCount(known);
}

bool TakesBytes(const TIFFField* known) {
    const TIFFDataType type = TIFFFieldDataType(known);
    return (type == TIFF_BYTE || type == TIFF_UNDEFINED) && TIFFFieldPassCount(known);
}

// Opening for appending would start afresh in a file too short to be a TIFF, and cannot reach the end of a broken one.
int CountExistingPages(ByteStore& store) {
    if (store.Size() == 0) return 0;
    const TiffReader reader(store);
    reader.CheckComplete();
    return reader.PageCount();
}

}  // namespace

TiffWriter::TiffWriter(ByteStore& store)
    : m_pageCount(CountExistingPages(store)),
      m_file(store, m_pageCount == 0 ? TiffFile::Mode::Create : TiffFile::Mode::Append) {}

void TiffWriter::SetField(TiffField field) {
    // TIFFSetField takes its arguments on trust, in the form that the tag calls for.
    const TIFFField* known = TIFFFindField(m_file.get(), field.tag, TIFF_ANY);
    if (field.tag == 0 || field.tag > UINT16_MAX || BelongsToACompression(field.tag) ||
        (known && !TakesText(known) && !TakesBytes(known))) {
        throw RasterError("TIFF tag " + std::to_string(field.tag) + " takes neither a text nor bytes");
    }
    if (field.isText || !field.value.empty()) m_fields.push_back(std::move(field));
}

void TiffWriter::WriteField(const TiffField& field) {
    if (!TIFFFindField(m_file.get(), field.tag, TIFF_ANY)) {
        static char name[] = "Custom";
        const short count = field.isText ? TIFF_VARIABLE : TIFF_VARIABLE2;
        const TIFFDataType type = field.isText ? TIFF_ASCII : TIFF_BYTE;
        const TIFFFieldInfo custom{field.tag, count, count, type, FIELD_CUSTOM, TRUE, !field.isText, name};
        m_file.Check(TIFFMergeFieldInfo(m_file.get(), &custom, 1) == 0);
    }
    if (TakesText(TIFFFindField(m_file.get(), field.tag, TIFF_ANY))) {
        m_file.Set(field.tag, field.value.c_str());
    } else if (!field.value.empty()) {
        m_file.Set(field.tag, static_cast<uint32_t>(field.value.size()), field.value.data());
    }
}

void TiffWriter::AddPage(const DibView& image, TiffCoding coding, std::span<const TiffField> pageFields) {
    if (coding.compression == TiffCoding::kAutomatic) {
        coding.compression = image.BitCount() == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    }
    if (IsFax(coding.compression) && image.BitCount() != 1) throw RasterError("fax compression needs a 1-bit image");

    const PageLayout layout = ChooseLayout(image, coding.compression);
    DescribePage(m_file, image, layout, coding);
    for (const auto fields : {pageFields, std::span<const TiffField>(m_fields)}) {
        for (const TiffField& field : fields) {
            WriteField(field);
        }
    }

    // Fax software expects a page in one strip.
    ByteVector row((static_cast<size_t>(image.Width()) * layout.sampleBits * layout.samples + 7) / 8);
    const auto stripRows = static_cast<int>((kStripSize / row.size() / kStripRowMultiple + 1) * kStripRowMultiple);
    m_file.Set(TIFFTAG_ROWSPERSTRIP, IsFax(coding.compression) ? image.Height() : stripRows);
    for (int y = 0; y < image.Height(); ++y) {
        layout.readRow(image, y, row.data());
        m_file.Check(TIFFWriteScanline(m_file.get(), row.data(), y, 0) == 1);
    }
    m_file.Check(TIFFWriteDirectory(m_file.get()));
    ++m_pageCount;
}
