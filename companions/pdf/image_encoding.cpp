/*
 * Codes a DIB as the data of a PDF image and builds the stream object around it. Code chooses
 * between Group 4, JPEG and Flate by the image's depth, palette and size and by the settings; each
 * choice fills a CodedImage, whose filter, colour space and depth have to describe the same bytes.
 * EncodeImage then writes these into the dictionary and hands the bytes to the spool.
 */
#include "pdf/image_encoding.h"

#include <algorithm>

#include <corvantis/pdf.h>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_Function.hh>

#include "raster/coders.h"

namespace pdf {
namespace {

using Object = QPDFObjectHandle;

constexpr int kLongestJpegSide = 65500;
constexpr size_t kRgbComponents = 3;

struct CodedImage {
    ByteVector bytes;
    const char* filter;
    Object colorSpace;
    int bitsPerComponent = 8;
    Object parameters = Object::newNull();
};

Object DeviceSpace(bool gray) {
    return Object::newName(gray ? "/DeviceGray" : "/DeviceRGB");
}

// The palette as a string of RGB triples. For 4 bits there are 16 colours: a highest index of 15
// and a table of 48 bytes.
Object IndexedSpace(const DibView& image) {
    const ColorTable palette = image.FullPalette();
    const size_t count = size_t{1} << image.BitCount();
    std::string table;
    for (const RgbQuad& color : std::span(palette).first(count)) {
        table += {static_cast<char>(color.red), static_cast<char>(color.green), static_cast<char>(color.blue)};
    }
    return Object::newArray(
        {Object::newName("/Indexed"), DeviceSpace(false), Object::newInteger(count - 1), Object::newString(table)});
}

CodedImage AsGroup4(const DibView& image) {
    return {EncodeGroup4(image), "/CCITTFaxDecode", DeviceSpace(true), 1,
            Object::newDictionary({{"/K", Object::newInteger(-1)},
                                   {"/Columns", Object::newInteger(image.Width())},
                                   {"/Rows", Object::newInteger(image.Height())}})};
}

// Rows go in from the top down, as PDF orders them. Indexed rows are written at their packed size,
// without the padding of a DIB's rows; others are first turned into RGB.
CodedImage AsFlate(const DibView& image) {
    ByteVector bytes;
    Pl_Function collector("image", nullptr, [&](const unsigned char* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
    });
    Pl_Flate deflater("image", &collector, Pl_Flate::a_deflate);
    ByteVector rgb(image.Width() * kRgbComponents);
    for (int y = 0; y < image.Height(); ++y) {
        if (image.IsIndexed()) {
            deflater.write(image.RowFromTop(y), PackedRowSize(image));
        } else {
            ReadRgbRow(image, y, rgb.data());
            deflater.write(rgb.data(), rgb.size());
        }
    }
    // Flushes what the deflater still holds; until then `bytes` lacks the end of the data.
    deflater.finish();

    if (!image.IsIndexed()) return {std::move(bytes), "/FlateDecode", DeviceSpace(false)};
    // With a grey ramp the indexes already serve as grey levels, so no table is needed.
    return {std::move(bytes), "/FlateDecode", HasGrayRamp(image) ? DeviceSpace(true) : IndexedSpace(image),
            image.BitCount()};
}

// Black and white goes to Group 4 even where the settings ask for JPEG. A 4-bit image always
// becomes Flate, as does one with a side of 65501 pixels; an 8-bit image with a coloured palette
// becomes JPEG only if the settings name it.
CodedImage Code(const DibView& image, const DocumentSettings& settings) {
    if (settings.compression == PDFCORE_COMPRESSION_LOSSLESS) return AsFlate(image);
    if (IsBlackAndWhite(image)) return AsGroup4(image);

    const bool isPhotograph = !image.IsIndexed() || image.HasGrayPalette();
    const bool fitsJpeg = image.BitCount() >= 8 && std::max(image.Width(), image.Height()) <= kLongestJpegSide;
    if (!fitsJpeg || (!isPhotograph && settings.compression != PDFCORE_COMPRESSION_JPEG)) return AsFlate(image);
    return {EncodeJpeg(image, settings.quality), "/DCTDecode", DeviceSpace(image.HasGrayPalette())};
}

}  // namespace

QPDFObjectHandle EncodeImage(QPDF& document, const DibView& image, const DocumentSettings& settings, Spool& spool) {
    CodedImage coded = Code(image, settings);
    Object stream = Object::newStream(&document);
    // The dictionary goes in first: replaceStreamData adds the filter and its parameters to it,
    // and replacing it afterwards would lose them.
    stream.replaceDict(Object::newDictionary({{"/Type", Object::newName("/XObject")},
                                              {"/Subtype", Object::newName("/Image")},
                                              {"/Width", Object::newInteger(image.Width())},
                                              {"/Height", Object::newInteger(image.Height())},
                                              {"/ColorSpace", coded.colorSpace},
                                              {"/BitsPerComponent", Object::newInteger(coded.bitsPerComponent)}}));
    stream.replaceStreamData(spool.Keep(std::move(coded.bytes)), Object::newName(coded.filter), coded.parameters);
    // Has the writer keep the coded bytes instead of decoding and compressing them again.
    stream.setFilterOnWrite(false);
    return stream;
}

}  // namespace pdf
