/*
 * Decodes JPEG 2000 through OpenJPEG into a DIB of 1, 4, 8 or 24 bits. The size segment of the
 * codestream is checked before the library sees the file. The library then reads from memory
 * through callbacks and returns one plane of integers per component. Each output row is built by
 * bringing every plane to the image's width and to 8 bits, then combining the planes as grey or
 * colour, with alpha laid over white. The resolution comes from the boxes of a JP2 file, as a bare
 * codestream has none.
 */
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "foundation/handles.h"
#include "raster/coders.h"

namespace {

constexpr std::string_view kCodestreamSignature = "\xFF\x4F\xFF\x51";
constexpr size_t kMaxComponents = 4;
constexpr uint32_t kMaxPrecision = 31;
constexpr int kMaxThreads = 8;

using UniqueCodec = UniqueResource<opj_codec_t*, opj_destroy_codec>;
using UniqueStream = UniqueResource<opj_stream_t*, opj_stream_destroy>;
using UniqueImage = UniqueResource<opj_image_t*, opj_image_destroy>;

// Throws when the field runs past the end, so the parsers below need no length checks of their own
// before reading a field.
uint64_t BigEndian(ByteView bytes, size_t offset, size_t size) {
    if (bytes.size() < offset + size) throw RasterError("the JPEG 2000 file is truncated");
    uint64_t value = 0;
    for (const uint8_t byte : bytes.subspan(offset, size)) {
        value = value << 8 | byte;
    }
    return value;
}

// The content of the first box of that type; empty when there is none.
ByteView FindBox(ByteView boxes, std::string_view type) {
    constexpr size_t kShortHeader = 8;
    constexpr size_t kLongHeader = 16;
    while (boxes.size() >= kShortHeader) {
        uint64_t size = BigEndian(boxes, 0, 4);
        // A box starts with a 4-byte size, header included, and a 4-byte type. Size 1 means that
        // the real size follows in 8 more bytes, and size 0 that the box runs to the end of the
        // data.
        const size_t headerSize = size == 1 ? kLongHeader : kShortHeader;
        if (size == 1) size = BigEndian(boxes, kShortHeader, 8);
        if (size == 0 || size > boxes.size()) size = boxes.size();
        // A size of 2 to 7 cannot even cover the header, and taking the content after it would go
        // out of range, so the search ends.
        if (size < headerSize) break;
        if (AsText(boxes.subspan(4, 4)) == type) return boxes.first(size).subspan(headerSize);
        boxes = boxes.subspan(size);
    }
    return {};
}

// The box holds two fractions and two powers of ten, in pixels per metre, the vertical one first.
RasterResolution ReadResolution(ByteView file) {
    const ByteView boxes = FindBox(FindBox(file, "jp2h"), "res ");
    // The resolution of capture is preferred, and that for display is the fallback.
    ByteView box = FindBox(boxes, "resc");
    if (box.empty()) box = FindBox(boxes, "resd");
    if (box.empty()) return {};
    // Axis 0 is vertical: its fraction is at bytes 0 to 3 and its exponent at byte 8; the
    // horizontal ones are at 4 to 7 and 9. The exponent is signed. For example, 30000 / 254 with
    // exponent 2 is 11811.02 pixels per metre, and times 0.0254 that is 300 dpi.
    const auto dpi = [box](size_t axis) {
        const double fraction = static_cast<double>(BigEndian(box, 4 * axis, 2)) / BigEndian(box, 4 * axis + 2, 2);
        return fraction * std::pow(10, static_cast<int8_t>(BigEndian(box, 8 + axis, 1))) * 0.0254;
    };
    return {dpi(1), dpi(0)};
}

// The library allocates for every tile and component as soon as it reads their number, so that is looked at first.
void CheckSizeSegment(ByteView codestream) {
    // Counted from the start of the codestream, with its opening marker included.
    enum Offset { Right = 8, Bottom = 12, Left = 16, Top = 20, TileWidth = 24, TileHeight = 28, Components = 40 };
    constexpr uint64_t kSmallestTileSize = 14;
    const auto field = [codestream](Offset offset) { return static_cast<int64_t>(BigEndian(codestream, offset, 4)); };
    if (!AsText(codestream).starts_with(kCodestreamSignature)) throw RasterError("no JPEG 2000 codestream");

    // The fields are unsigned 32-bit values held in 64-bit signed ones, so a right edge before the
    // left gives a negative width instead of a huge one.
    const int64_t width = field(Right) - field(Left);
    const int64_t height = field(Bottom) - field(Top);
    const uint64_t components = BigEndian(codestream, Components, 2);
    if (components < 1 || components > kMaxComponents) throw RasterError("unsupported number of components");
    // Decoding takes four bytes for each sample: allow it twice the room of a DIB.
    CheckBufferSize(width, height, static_cast<int>(components) * 16);

    // Has to come before the divisions below.
    if (field(TileWidth) == 0 || field(TileHeight) == 0) throw RasterError("damaged JPEG 2000 header");
    // Both quotients round up: 1000 pixels in tiles of 256 make 999 / 256 + 1 = 4. With 4 x 4
    // tiles the stream must have at least 16 * 14 = 224 bytes.
    const uint64_t tiles = ((width - 1) / field(TileWidth) + 1) * ((height - 1) / field(TileHeight) + 1);
    if (tiles * kSmallestTileSize > codestream.size())
        throw RasterError("the JPEG 2000 file is too short for its image");
}

// The file as the library's callbacks see it. The position never passes the end, as Read takes no
// more than is left and Seek refuses anything outside, which Read's subtraction relies on.
struct Input {
    ByteView bytes;
    size_t position = 0;

    static OPJ_SIZE_T Read(void* out, OPJ_SIZE_T size, void* context) {
        Input& self = *static_cast<Input*>(context);
        const size_t count = std::min(size, self.bytes.size() - self.position);
        std::memcpy(out, self.bytes.data() + self.position, count);
        self.position += count;
        // OpenJPEG expects -1 at the end of the data, not 0.
        return count != 0 ? count : static_cast<OPJ_SIZE_T>(-1);
    }

    static OPJ_BOOL Seek(OPJ_OFF_T position, void* context) {
        Input& self = *static_cast<Input*>(context);
        if (position < 0 || position > std::ssize(self.bytes)) return OPJ_FALSE;
        self.position = position;
        return OPJ_TRUE;
    }

    static OPJ_OFF_T Skip(OPJ_OFF_T count, void* context) {
        // Goes through Seek for its range check; a refused skip leaves the position where it was.
        return Seek(static_cast<Input*>(context)->position + count, context) ? count : -1;
    }
};

UniqueImage DecodeComponents(ByteView file, OPJ_CODEC_FORMAT format) {
    // Declared before the stream, so that it outlives it. The stream gets no function to free it
    // with.
    Input input{file};
    const UniqueStream stream(opj_stream_default_create(OPJ_TRUE));
    const UniqueCodec codec(opj_create_decompress(format));
    if (!stream || !codec) throw std::bad_alloc();
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    opj_stream_set_user_data_length(stream.get(), file.size());
    opj_stream_set_read_function(stream.get(), Input::Read);
    opj_stream_set_seek_function(stream.get(), Input::Seek);
    opj_stream_set_skip_function(stream.get(), Input::Skip);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_setup_decoder(codec.get(), &parameters);
    opj_codec_set_threads(codec.get(), std::min(opj_get_num_cpus(), kMaxThreads));

    UniqueImage image;
    if (!opj_read_header(stream.get(), codec.get(), image.put()) ||
        !opj_decode(codec.get(), stream.get(), image.get())) {
        throw RasterError("damaged JPEG 2000 file");
    }
    return image;
}

// Row `y` of a component, stretched to the image's size and scaled to 8 bits.
void ReadComponentRow(const opj_image_comp_t& component, const DibView& image, int y, uint8_t* out) {
    if (!component.data || component.w == 0 || component.h == 0 || component.prec < 1 ||
        component.prec > kMaxPrecision) {
        throw RasterError("damaged JPEG 2000 component");
    }
    // The largest sample value, such as 4095 for 12 bits. Signed samples are moved up by half the
    // range, so 8-bit ones go from -128..127 to 0..255.
    const int64_t full = (int64_t{1} << component.prec) - 1;
    const int64_t bias = component.sgnd ? (full + 1) / 2 : 0;
    const int64_t width = image.Width();
    // Divides before multiplying by the component's width, so that the offset is a whole number of
    // rows: for y = 7 in an image of 100 rows, a component of 50 rows gives 7 * 50 / 100 = row 3.
    const OPJ_INT32* row = component.data + int64_t{y} * component.h / image.Height() * component.w;
    for (int64_t x = 0; x < width; ++x) {
        const int64_t value =
            std::clamp<int64_t>(row[component.w == width ? x : x * component.w / width] + bias, 0, full);
        // Scales with rounding: the 12-bit sample 2048 becomes (2048 * 255 + 2047) / 4095 = 128.
        out[x] = static_cast<uint8_t>(full == 255 ? value : (value * 255 + full / 2) / full);
    }
}

// Chroma is centred on 128, where it adds nothing and the result is grey. The 0.5 rounds, as the
// cast truncates: luma 100 with red chroma 200 gives 100 + 1.402 * 72 + 0.5 = 201.4, so red is
// 201.
RgbQuad FromYcc(int luma, int blueChroma, int redChroma) {
    const auto channel = [luma](double shift) {
        return static_cast<uint8_t>(std::clamp(luma + shift + 0.5, 0., 255.));
    };
    const int blue = blueChroma - 128;
    const int red = redChroma - 128;
    return {channel(1.772 * blue), channel(-0.344136 * blue - 0.714136 * red), channel(1.402 * red)};
}

using ComponentRows = std::array<ByteVector, kMaxComponents>;

void StoreGrayRow(const ComponentRows& rows, const MutableDibView& image, int y) {
    const int bitCount = image.BitCount();
    for (int x = 0; x < image.Width(); ++x) {
        // The second row is alpha, or 255 throughout if there is none. The shift undoes the
        // scaling to 8 bits: a 4-bit sample of 5 was stretched to 85, and 85 >> 4 is 5 again.
        WriteIndex(image.RowFromTop(y), x, bitCount, OverWhite(rows[0][x], rows[1][x]) >> (8 - bitCount));
    }
}

void StoreColorRow(const ComponentRows& rows, OPJ_COLOR_SPACE space, const MutableDibView& image, int y) {
    uint8_t* out = image.RowFromTop(y);
    for (int x = 0; x < image.Width(); ++x) {
        // Here the fourth row is the black ink; in the other colour spaces it is alpha.
        if (space == OPJ_CLRSPC_CMYK) {
            WriteBgr(out, x, FromCmyk(rows[0][x], rows[1][x], rows[2][x], rows[3][x]));
            continue;
        }
        const RgbQuad color = space == OPJ_CLRSPC_SYCC ? FromYcc(rows[0][x], rows[1][x], rows[2][x])
                                                       : RgbQuad{rows[2][x], rows[1][x], rows[0][x]};
        WriteBgr(out, x, OverWhite(color, rows[3][x]));
    }
}

int BitCountOf(const opj_image_t& source) {
    if (source.numcomps > 2) return 24;
    const int precision = static_cast<int>(source.comps[0].prec);
    // A low depth is kept only without alpha, since laying over white can give shades in between.
    // Other precisions, such as 2 or 16, become 8 bits.
    return source.numcomps == 1 && (precision == 1 || precision == 4) ? precision : 8;
}

}  // namespace

NewDib DecodeJpeg2000(ByteView file) {
    const bool bare = AsText(file).starts_with(kCodestreamSignature);
    // A JP2 file without a codestream box gives an empty view here, which is refused for lack of
    // the signature.
    CheckSizeSegment(bare ? file : FindBox(file, "jp2c"));
    const UniqueImage source = DecodeComponents(file, bare ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    // A palette box may have changed the number.
    if (source->numcomps < 1 || source->numcomps > kMaxComponents)
        throw RasterError("unsupported number of components");

    // The first component sets the size of the image, and ReadComponentRow stretches the others to
    // it.
    NewDib image = AllocateRaster(source->comps[0].w, source->comps[0].h, BitCountOf(*source.get()),
                                  bare ? RasterResolution{} : ReadResolution(file));
    ComponentRows rows;
    rows.fill(ByteVector(image.view.Width(), 255));  // opaque where there is no alpha component
    for (int y = 0; y < image.view.Height(); ++y) {
        for (size_t index = 0; index < source->numcomps; ++index) {
            ReadComponentRow(source->comps[index], image.view, y, rows[index].data());
        }
        if (image.view.IsIndexed()) {
            StoreGrayRow(rows, image.view, y);
        } else {
            StoreColorRow(rows, source->color_space, image.view, y);
        }
    }
    return image;
}
