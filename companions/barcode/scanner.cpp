/*
 * Finds barcodes by handing ZBar a gray copy of the wanted region and translating its symbols back
 * into the caller's formats and page coordinates. FindBarcodes clips the region, copies its
 * pixels, sets up a scanner for the formats and filters and sorts what comes back. One table pairs
 * ZBar's symbologies with the format bits, and both the setup and the filter go through it.
 */
#include "scanner.h"

#include <corvantis/barcode.h>
#include <zbar.h>

#include <algorithm>

#include "foundation/handles.h"

using namespace zbar;

namespace {

constexpr std::pair<zbar_symbol_type_t, BarcodeFormat> kSymbologies[] = {
    {ZBAR_CODABAR, BARCODE_CODABAR}, {ZBAR_CODE39, BARCODE_CODE_39},
    {ZBAR_CODE93, BARCODE_CODE_93},  {ZBAR_CODE128, BARCODE_CODE_128},
    {ZBAR_EAN8, BARCODE_EAN_8},      {ZBAR_EAN13, BARCODE_EAN_13},
    {ZBAR_I25, BARCODE_ITF},         {ZBAR_QRCODE, BARCODE_QR_CODE},
    {ZBAR_DATABAR, BARCODE_DATABAR}, {ZBAR_DATABAR_EXP, BARCODE_DATABAR_EXPANDED},
    {ZBAR_UPCA, BARCODE_UPC_A},      {ZBAR_UPCE, BARCODE_UPC_E},
};

constexpr unsigned kCornerCount = 4;

using UniqueScanner = UniqueResource<zbar_image_scanner_t*, zbar_image_scanner_destroy>;
using UniqueImage = UniqueResource<zbar_image_t*, zbar_image_destroy>;

// 0 for a symbology that is not ours or not wanted.
int32_t WantedFormat(zbar_symbol_type_t type, uint32_t formats) {
    // A mask of 0 asks for every format in the table.
    for (const auto& [symbology, format] : kSymbologies) {
        if (symbology == type && (formats == 0 || (formats & format))) return format;
    }
    return 0;
}

UniqueScanner CreateScanner(uint32_t formats) {
    UniqueScanner scanner(zbar_image_scanner_create());
    if (!scanner) throw std::bad_alloc();
    // A request for UPC-A alone therefore enables EAN-13 too. The plain EAN-13 codes that this
    // lets through are dropped later, when FindBarcodes asks WantedFormat about each symbol.
    for (const auto& [symbology, format] : kSymbologies) {
        // To ZBar a UPC-A is an EAN-13 that starts with 0.
        const bool needed =
            WantedFormat(symbology, formats) || (symbology == ZBAR_EAN13 && WantedFormat(ZBAR_UPCA, formats));
        zbar_image_scanner_set_config(scanner.get(), symbology, ZBAR_CFG_ENABLE, needed);
    }
    return scanner;
}

// A negative right or bottom edge means the end of the page. On a page 1000 wide, a right edge of
// -1 or 1200 becomes 1000, and a left edge of -5 becomes 0. The result can still be empty or
// reversed, which the caller must check.
RECT ClipToPage(const RECT& region, const DibView& page) {
    const auto end = [](LONG edge, LONG size) { return edge < 0 ? size : std::min(edge, size); };
    return {std::max(region.left, 0L), std::max(region.top, 0L), end(region.right, page.Width()),
            end(region.bottom, page.Height())};
}

ByteVector ReadGrayPixels(const DibView& page, const RECT& region) {
    ByteVector pixels;
    pixels.reserve(static_cast<size_t>(region.right - region.left) * (region.bottom - region.top));
    // A whole row is converted and then cut, so the region has to lie within the page already. The
    // rows are joined without padding, as ZBar expects of this format.
    ByteVector row(page.Width());
    for (int y = region.top; y < region.bottom; ++y) {
        ReadGrayRow(page, y, row.data());
        pixels.insert(pixels.end(), row.begin() + region.left, row.begin() + region.right);
    }
    return pixels;
}

// ZBar gives the corners of a QR code counterclockwise, and of a linear code the ends of every line that crossed it.
std::vector<SBarcodePoint> CornersOf(const zbar_symbol_t* symbol, const RECT& region) {
    std::vector<SBarcodePoint> points;
    for (unsigned i = 0; i < zbar_symbol_get_loc_size(symbol); ++i) {
        points.push_back({static_cast<float>(region.left + zbar_symbol_get_loc_x(symbol, i)),
                          static_cast<float>(region.top + zbar_symbol_get_loc_y(symbol, i))});
    }
    // Callers read points[0], as the sort below does, so a symbol without a location gets four
    // points at zero.
    if (points.empty()) return std::vector<SBarcodePoint>(kCornerCount);
    if (zbar_symbol_get_type(symbol) == ZBAR_QRCODE && points.size() == kCornerCount) {
        // The first corner stays and the other three swap their order: A, B, C, D becomes A, D, C,
        // B, which is clockwise.
        std::reverse(points.begin() + 1, points.end());
        return points;
    }
    // Any other set of points is replaced by its upright bounding box, clockwise from the top
    // left.
    const auto [left, right] = std::ranges::minmax(points, {}, &SBarcodePoint::x);
    const auto [top, bottom] = std::ranges::minmax(points, {}, &SBarcodePoint::y);
    return {{left.x, top.y}, {right.x, top.y}, {right.x, bottom.y}, {left.x, bottom.y}};
}

}  // namespace

std::vector<SBarcode> FindBarcodes(const DibView& page, RECT region, uint32_t formats) {
    region = ClipToPage(region, page);
    if (region.right <= region.left || region.bottom <= region.top) return {};
    const ByteVector pixels = ReadGrayPixels(page, region);

    const UniqueScanner scanner = CreateScanner(formats);
    const UniqueImage image(zbar_image_create());
    if (!image) throw std::bad_alloc();
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), region.right - region.left, region.bottom - region.top);
    // ZBar keeps only the pointer, and the null handler leaves freeing to us, so `pixels` must
    // outlive the image.
    zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    if (zbar_scan_image(scanner.get(), image.get()) < 0) throw RasterError("the page cannot be scanned");

    std::vector<SBarcode> barcodes;
    for (auto* symbol = zbar_image_first_symbol(image.get()); symbol; symbol = zbar_symbol_next(symbol)) {
        if (const int32_t format = WantedFormat(zbar_symbol_get_type(symbol), formats)) {
            std::string content(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
            barcodes.push_back({format, std::move(content), CornersOf(symbol, region)});
        }
    }
    std::ranges::sort(barcodes, {}, [](const SBarcode& code) { return std::pair(code.points[0].y, code.points[0].x); });
    return barcodes;
}
