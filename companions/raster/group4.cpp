// libtiff has the fax coders but offers them only for TIFF files, so a bare stream is the one strip of a TIFF in
// memory.
#include "raster/coders.h"
#include "raster/tiff_reader.h"

namespace {

void DescribeStrip(const TiffFile& file, int width, int height, int photometric) {
    file.Set(TIFFTAG_IMAGEWIDTH, width);
    file.Set(TIFFTAG_IMAGELENGTH, height);
    file.Set(TIFFTAG_ROWSPERSTRIP, height);
    file.Set(TIFFTAG_BITSPERSAMPLE, 1);
    file.Set(TIFFTAG_PHOTOMETRIC, photometric);
    file.Set(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
}

}  // namespace

ByteVector EncodeGroup4(const DibView& image) {
    if (image.BitCount() != 1) throw RasterError("fax compression needs a 1-bit image");
    MemoryStore store;
    const TiffFile file(store, TiffFile::Mode::Create);
    DescribeStrip(file, image.Width(), image.Height(), PHOTOMETRIC_MINISWHITE);
    ByteVector row(PackedRowSize(image));
    for (int y = 0; y < image.Height(); ++y) {
        ReadInkRow(image, y, row.data());
        file.Check(TIFFWriteScanline(file.get(), row.data(), y, 0) == 1);
    }
    file.Check(TIFFFlushData(file.get()));

    const ByteView strip =
        store.Bytes().subspan(TIFFGetStrileOffset(file.get(), 0), TIFFGetStrileByteCount(file.get(), 0));
    return {strip.begin(), strip.end()};
}

NewDib DecodeGroup4(ByteView stream, int width, int height) {
    CheckRasterSize(width, height, 1);
    MemoryStore store;
    {
        const TiffFile file(store, TiffFile::Mode::Create);
        DescribeStrip(file, width, height, PHOTOMETRIC_MINISBLACK);  // so that the reader leaves the bits as coded
        file.Check(TIFFWriteRawStrip(file.get(), 0, const_cast<uint8_t*>(stream.data()), std::ssize(stream)) > 0);
        file.Check(TIFFWriteDirectory(file.get()));
    }
    NewDib image = TiffReader(store).ReadPage(0);
    image.view.SetPalette(std::array{kWhite, kBlack});
    return image;
}
