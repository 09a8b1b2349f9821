/*
 * Matches the first eight bytes of a file against known signatures and hands it to a single-image
 * decoder or, failing that, to the TIFF reader. Eight bytes are what the longest signature, that
 * of JP2, needs.
 */
#include "raster/formats.h"

#include "raster/coders.h"
#include "raster/tiff_reader.h"

using namespace std::literals;

std::string ReadSignature(const ByteStore& store) {
    std::string signature(8, '\0');
    store.ReadAt(0, AsMutableBytes(signature));
    return signature;
}

bool IsTiffSignature(std::string_view signature) {
    // Little-endian and big-endian, with '*' for classic TIFF and '+' for BigTIFF. The sv suffix
    // keeps the zero bytes, at which a plain literal would end.
    const std::string_view head = signature.substr(0, 4);
    return head == "II*\0"sv || head == "MM\0*"sv || head == "II+\0"sv || head == "MM\0+"sv;
}

Decoder FindDecoder(std::string_view signature) {
    constexpr std::pair<std::string_view, Decoder> kDecoders[] = {
        {"BM", DecodeBmp},
        {"\xFF\xD8", DecodeJpeg},
        {"\x89PNG", DecodePng},
        {"\xFF\x4F\xFF\x51", DecodeJpeg2000},
        {"\0\0\0\x0CjP  "sv, DecodeJpeg2000},
    };
    for (const auto& [start, decoder] : kDecoders) {
        if (signature.starts_with(start)) return decoder;
    }
    return nullptr;
}

void ForEachPage(ByteView file, const std::function<void(const DibView& page)>& visit) {
    ReadOnlyStore store(file);
    const std::string signature = ReadSignature(store);
    // The image is a temporary that lasts only until visit returns, so a visitor must not keep the
    // view.
    if (const Decoder decode = FindDecoder(signature)) return visit(decode(file).view);
    if (!IsTiffSignature(signature)) throw RasterError("not an image file");

    TiffReader reader(store);
    // Comes before the first visit, so a file that fails it yields no pages at all.
    reader.CheckComplete();
    for (int index = 0; index < reader.PageCount(); ++index) {
        visit(reader.ReadPage(index).view);
    }
}

NewDib DecodeFirstPage(ByteView file) {
    ReadOnlyStore store(file);
    const std::string signature = ReadSignature(store);
    if (const Decoder decode = FindDecoder(signature)) return decode(file);
    if (!IsTiffSignature(signature)) throw RasterError("not an image file");

    TiffReader reader(store);
    reader.CheckComplete();
    if (reader.PageCount() < 1) throw RasterError("the TIFF file has no page");
    return reader.ReadPage(0);
}
