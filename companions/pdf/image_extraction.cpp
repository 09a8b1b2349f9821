/*
 * Reads an image's dictionary into an ImageFormat, decodes the stream by it and turns the pixels
 * the way the page shows them. DescribeImage is the gate for both public functions: it gives
 * nothing for an image whose colours, ranges, masks or filters are not handled here. ExtractImage
 * then runs Decode, ApplyColors and Turn in that order, and sets the resolution last, when width
 * and height are those of the turned image.
 */
#include "pdf/image_extraction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "pdf/streams.h"
#include "raster/coders.h"

namespace pdf {
namespace {

constexpr int kRgbComponents = 3;
constexpr int kColorDepth = 24;
constexpr double kHighestDpi = 100000;
constexpr int kDefaultFaxColumns = 1728;
constexpr size_t kMaxPaletteBytes = 4096;
constexpr size_t kToleratedExcess = 64 << 10;

enum class Coding { Samples, Jpeg, Jpeg2000, Group4 };

// What the dictionary tells of the pixels. A bitCount of 0 means that the colours are not handled;
// `inverted` means that the decoded bits are to be flipped before the palette applies.
struct ImageFormat {
    int64_t width = 0;
    int64_t height = 0;
    int bitCount = 0;
    Coding coding = Coding::Samples;
    bool inverted = false;
    std::vector<RgbQuad> palette;  // empty for grey and colour
};

int64_t IntegerOr(QPDFObjectHandle number, int64_t fallback) {
    return number.isInteger() ? number.getIntValue() : fallback;
}

bool IsTrue(QPDFObjectHandle flag) {
    return flag.isBool() && flag.getBoolValue();
}

// 1 for grey, 3 for RGB and 0 for every other colour space.
int ComponentCount(QPDFObjectHandle space) {
    std::vector<QPDFObjectHandle> parts = Items(space);
    if (parts.empty() || !parts[0].isName()) return 0;
    const std::string family = parts[0].getName();
    if (family == "/DeviceGray" || family == "/CalGray") return 1;
    if (family == "/DeviceRGB" || family == "/CalRGB") return kRgbComponents;
    if (family != "/ICCBased" || parts.size() < 2 || !parts[1].isStream()) return 0;
    // A profile of four components, for instance, ends as 0 and so counts as unknown.
    const int64_t count = IntegerOr(parts[1].getDict().getKey("/N"), 0);
    return count == 1 || count == kRgbComponents ? static_cast<int>(count) : 0;
}

// Of [/Indexed base highest table]; empty for anything else.
std::vector<RgbQuad> ReadPalette(QPDFObjectHandle space) {
    std::vector<QPDFObjectHandle> parts = Items(space);
    if (parts.size() != 4 || !parts[0].isNameAndEquals("/Indexed")) return {};
    const size_t step = ComponentCount(parts[1]);
    if (step == 0) return {};
    const std::string table =
        parts[3].isString() ? parts[3].getStringValue() : ReadStream(parts[3], kMaxPaletteBytes).value_or("");

    std::vector<RgbQuad> palette;
    // An incomplete entry at the table's end is dropped.
    for (size_t at = 0; at + step <= table.size(); at += step) {
        // With a grey base the step is 1, so red, green and blue all read the same byte; with RGB
        // they read bytes 0, 1 and 2 of the entry.
        const auto level = [&](size_t component) { return static_cast<uint8_t>(table[at + component % step]); };
        palette.push_back({.blue = level(2), .green = level(1), .red = level(0)});
    }
    return palette;
}

// Settles the depth, or returns false. A stencil has 1 bit whatever its dictionary says, and a
// pixel with a palette is a single index. An /Indexed space whose palette could not be read is
// refused, as ComponentCount gives 0 for it.
bool ReadColors(QPDFObjectHandle entries, ImageFormat& format) {
    const bool isStencil = IsTrue(entries.getKey("/ImageMask"));
    const int64_t bits = isStencil ? 1 : IntegerOr(entries.getKey("/BitsPerComponent"), 8);
    format.palette = ReadPalette(entries.getKey("/ColorSpace"));
    const int components = isStencil || !format.palette.empty() ? 1 : ComponentCount(entries.getKey("/ColorSpace"));
    if (components == kRgbComponents && bits == 8) {
        format.bitCount = kColorDepth;
    } else if (components == 1 && (bits == 1 || bits == 4 || bits == 8)) {
        format.bitCount = static_cast<int>(bits);
    }
    return format.bitCount != 0;
}

// Each component's range may be the usual one or its reverse.
bool ReadRanges(QPDFObjectHandle entries, ImageFormat& format) {
    std::vector<QPDFObjectHandle> limits = Items(entries.getKey("/Decode"));
    if (limits.empty()) return true;
    // Needs the palette and depth that ReadColors found. For 4-bit indexes the usual range is [0
    // 15] and its reverse [15 0]; for grey and colour they are [0 1] and [1 0]. The first limit
    // decides which one is expected, and the others must follow it, so [1 0 0 1 0 1] is refused.
    const double highest = format.palette.empty() ? 1 : (1 << format.bitCount) - 1;
    format.inverted = limits[0].isNumber() && limits[0].getNumericValue() == highest;
    for (size_t i = 0; i < limits.size(); ++i) {
        const double expected = (i % 2 == 0) == format.inverted ? highest : 0;
        if (!limits[i].isNumber() || limits[i].getNumericValue() != expected) return false;
    }
    return true;
}

// Runs after ReadRanges because it toggles what that has set: a reversed /Decode and a /BlackIs1
// that is absent cancel each other out. A negative /K stands for Group 4; an absent one counts as
// 0 and is refused.
bool ReadFaxParameters(QPDFObjectHandle parameters, ImageFormat& format) {
    // The decoder sets the bits of black pixels; a PDF's filter clears them unless it is told otherwise.
    if (!IsTrue(Entry(parameters, "/BlackIs1"))) format.inverted = !format.inverted;
    return format.bitCount == 1 && format.palette.empty() && IntegerOr(Entry(parameters, "/K"), 0) < 0 &&
           IntegerOr(Entry(parameters, "/Columns"), kDefaultFaxColumns) == format.width &&
           !IsTrue(Entry(parameters, "/EncodedByteAlign"));
}

bool ReadCoding(QPDFObjectHandle image, ImageFormat& format) {
    QPDFObjectHandle filter = image.getDict().getKey("/Filter");
    std::vector<QPDFObjectHandle> filters = Items(filter);
    std::vector<QPDFObjectHandle> parameters = Items(image.getDict().getKey("/DecodeParms"));
    // Stays empty for no filter and for a chain of several, which both go on to the general test
    // below.
    const std::string only = filters.size() == 1 && filters[0].isName() ? filters[0].getName() : "";
    if (only == "/CCITTFaxDecode") {
        format.coding = Coding::Group4;
        return !parameters.empty() && ReadFaxParameters(parameters[0], format);
    }
    if (only == "/DCTDecode" || only == "/JPXDecode") {
        format.coding = only == "/DCTDecode" ? Coding::Jpeg : Coding::Jpeg2000;
        return format.palette.empty() && (parameters.empty() || Entry(parameters[0], "/ColorTransform").isNull());
    }
    bool decodable = false;
    // Without a pipeline qpdf just reports whether it could decode the stream, and no data is
    // processed. At this level lossy filters do not count as decodable, so a JPEG inside a chain
    // is refused.
    image.pipeStreamData(nullptr, &decodable, 0, qpdf_dl_specialized, /*suppress_warnings=*/true);
    return decodable;
}

std::optional<ImageFormat> DescribeImage(QPDFObjectHandle image) {
    QPDFObjectHandle entries = image.getDict();
    // Each of these makes the page show something other than the bare pixels, which a raster taken
    // out alone could not repeat.
    for (const char* key : {"/SMask", "/Mask", "/OC"}) {
        if (entries.hasKey(key)) return std::nullopt;
    }
    ImageFormat format;
    format.width = IntegerOr(entries.getKey("/Width"), 0);
    format.height = IntegerOr(entries.getKey("/Height"), 0);
    if (!ReadColors(entries, format) || !ReadRanges(entries, format) || !ReadCoding(image, format)) {
        return std::nullopt;
    }
    return format;
}

NewDib DecodeSamples(QPDFObjectHandle image, const ImageFormat& format) {
    // A PDF pads its rows to whole bytes: 5 pixels of 4 bits make 20 bits, hence 3 bytes. A DIB
    // pads them to four bytes, so the rows are copied one by one.
    const size_t rowSize = (format.width * format.bitCount + 7) / 8;
    const size_t size = rowSize * format.height;
    const std::optional<std::string> samples = ReadStream(image, size + kToleratedExcess);
    // Data that is too short is refused, as the copying below would read past its end.
    if (!samples || samples->size() < size) throw RasterError("the image's samples do not match its size");

    NewDib raster = AllocateRaster(format.width, format.height, format.bitCount);
    const auto* from = reinterpret_cast<const uint8_t*>(samples->data());
    for (int y = 0; y < raster.view.Height(); ++y, from += rowSize) {
        if (format.bitCount == kColorDepth) {
            SwapRedAndBlue(from, raster.view.RowFromTop(y), raster.view.Width());
        } else {
            std::memcpy(raster.view.RowFromTop(y), from, rowSize);
        }
    }
    return raster;
}

NewDib Decode(QPDFObjectHandle image, const ImageFormat& format) {
    // Width and height come straight from the document as 64-bit numbers, so they are checked
    // before a buffer is sized by them or they are narrowed to int.
    CheckRasterSize(format.width, format.height, format.bitCount);
    if (format.coding == Coding::Samples) return DecodeSamples(image, format);

    // Raw data is still coded. That is what the decoders expect, as ReadCoding admits these
    // codings only where theirs is the sole filter. `stored` must outlive `bytes`, which merely
    // points into it.
    const std::shared_ptr<Buffer> stored = image.getRawStreamData();
    const ByteView bytes(stored->getBuffer(), stored->getSize());
    if (format.coding == Coding::Jpeg) return DecodeJpeg(bytes);
    if (format.coding == Coding::Jpeg2000) return DecodeJpeg2000(bytes);

    NewDib raster = DecodeGroup4(bytes, static_cast<int>(format.width), static_cast<int>(format.height));
    std::ranges::reverse(raster.view.Palette());  // from here on the bits are samples, of which 0 is black
    return raster;
}

void ApplyColors(const MutableDibView& image, const ImageFormat& format) {
    if (format.inverted) {
        for (int y = 0; y < image.Height(); ++y) {
            uint8_t* const row = image.Row(y);
            // Flipping the bits of a sample subtracts it from its highest value: of 4 bits, 3
            // becomes 12. One pass over the bytes thus serves every depth.
            std::transform(row, row + PackedRowSize(image), row, std::bit_not<uint8_t>());
        }
    }
    image.SetPalette(format.palette);
}

// `matrix` tells where the image's x and y axes point when the page is shown.
NewDib Turn(NewDib raster, const QPDFMatrix& matrix) {
    // The larger of a and b tells whether the image's x axis runs across the page or along its
    // height. With a = 0, b = 1, c = -1, d = 0 it points up: the image is transposed with its
    // columns reversed, so a stored image of 3 by 2 pixels becomes 2 by 3, and its last column
    // becomes the top row.
    const bool transposed = std::abs(matrix.b) > std::abs(matrix.a);
    const bool columnsReversed = transposed ? matrix.b > 0 : matrix.a < 0;
    const bool rowsReversed = transposed ? matrix.c > 0 : matrix.d < 0;
    if (!transposed && !columnsReversed && !rowsReversed) return raster;

    const int bits = raster.view.BitCount();
    NewDib turned = AllocateRaster(transposed ? raster.view.Height() : raster.view.Width(),
                                   transposed ? raster.view.Width() : raster.view.Height(), bits);
    turned.view.SetPalette(raster.view.Palette());
    for (int y = 0; y < turned.view.Height(); ++y) {
        uint8_t* const to = turned.view.RowFromTop(y);
        for (int x = 0; x < turned.view.Width(); ++x) {
            // u and v are the column and row in the stored image, before any reversal.
            const auto [u, v] = transposed ? std::pair(y, x) : std::pair(x, y);
            const int column = columnsReversed ? raster.view.Width() - 1 - u : u;
            const uint8_t* const from = raster.view.RowFromTop(rowsReversed ? raster.view.Height() - 1 - v : v);
            if (bits == kColorDepth) {
                WriteBgr(to, x, ReadBgr(from, column));
            } else {
                WriteIndex(to, x, bits, ReadIndex(from, column, bits));
            }
        }
    }
    return turned;
}

int32_t PelsPerMeter(int pixels, double points) {
    // 2550 pixels across 612 points, at 72 points to the inch, make 300 dpi. A size of 0 points
    // gives infinity, which fails the comparison below and so ends as the default.
    const double dpi = std::round(pixels * kPointsPerInch / points);
    return PelsPerMeterFromDpi(dpi < kHighestDpi ? static_cast<int>(dpi) : kDefaultDpi);
}

}  // namespace

bool CanExtractImage(QPDFObjectHandle image) {
    return DescribeImage(image).has_value();
}

NewDib ExtractImage(Page page, const PlacedImage& image) {
    const std::optional<ImageFormat> format = DescribeImage(image.stream);
    if (!format) throw RasterError("the image's format is not known");
    NewDib stored = Decode(image.stream, *format);
    ApplyColors(stored.view, *format);

    // Each step added to a QPDFMatrix applies before the earlier ones: a point of the image goes
    // through the image's matrix, then the page's rotation, then its user unit.
    QPDFMatrix shown;
    shown.scale(UserUnit(page), UserUnit(page));
    // /Rotate turns clockwise and rotatex90 the other way, so one quarter turn is passed on as
    // three; the remainder brings a full turn back to 0.
    shown.rotatex90((kFullTurn - QuarterTurns(page) * kQuarterTurn) % kFullTurn);
    shown.concat(image.matrix);
    NewDib raster = Turn(std::move(stored), shown);
    // An image fills the unit square of its own space, so the transformed square has its shown
    // size.
    const Size size = SizeOf(shown.transformRectangle(Box(0, 0, 1, 1)));
    raster.view.SetResolution(PelsPerMeter(raster.view.Width(), size.width),
                              PelsPerMeter(raster.view.Height(), size.height));
    return raster;
}

}  // namespace pdf
