/*
 * Paints the simulated sheets as bitmaps in the requested format. Paint keeps one blank and one
 * printed sheet for the current format; the body is drawn once, and for each further page just the
 * rows of the heading are drawn again. DrawRows does the work for both: it draws through GDI onto
 * a 24-bit canvas, adds noise, and converts row by row to the page's pixel type. The sheet that
 * Paint returns is its own, and the next call may paint over it.
 */
#include "page_painter.h"

#include <climits>
#include <cmath>
#include <functional>
#include <random>

#include "foundation/handles.h"
#include "foundation/string_utils.h"

namespace {

// Positions on the sheet are in thousandths of an inch.
constexpr int kUnitsPerInch = 1000;
constexpr int kMargin = 500;
// Has to lie below the heading's last line, which starts at 1150 and is 200 high, and above the
// colour patches at 1600. Paint redraws only what is above it, so body content there would be
// wiped out.
constexpr int kHeadingBottom = 1500;

// The page's number in binary, lowest bit first, as a row of squares that tests can read without OCR.
constexpr int kMarkTop = 200;
constexpr int kMarkSize = 200;
// Enough for page numbers up to 4095; higher bits are not drawn.
constexpr int kMarkBits = 12;

constexpr const char* kBodyText[] = {
    "The quick brown fox jumps over the lazy dog.", "This sheet was fed by the virtual scanner.",
    "Every page carries its number at the top.",    "Paper goes in and pictures come out.",
    "Invoice 20481 is due within thirty days.",     "Please keep this copy for your records.",
};

// The palette of TWPT_PALETTE pages: three bits of red, three of green and two of blue.
uint8_t PaletteIndex(RgbQuad color) {
    // Red lands in bits 7 to 5, green in 4 to 2 and blue in 1 and 0. Pure green, 255, gives 0xE0
    // >> 3 = 0x1C.
    return (color.red & 0xE0) | (color.green & 0xE0) >> 3 | color.blue >> 6;
}

// The counterpart of PaletteIndex, which must use the same bit layout. Each part is stretched to
// the full range: index 0x1C has green at 7 of 7, which is 255 again.
RgbQuad PaletteColor(int index) {
    const auto level = [](int value, int max) { return static_cast<uint8_t>(value * 255 / max); };
    return {level(index & 3, 3), level(index >> 2 & 7, 7), level(index >> 5, 7)};
}

void Fill(HDC dc, const RECT& rectangle, COLORREF color) {
    const UniqueGdiObject<HBRUSH> brush(::CreateSolidBrush(color));
    ::FillRect(dc, &rectangle, brush.get());
}

void Print(HDC dc, int top, int height, const std::string& text) {
    // A negative height asks for the size of the characters rather than of the line's cell. It is
    // in sheet units, which the transform in DrawRows scales to pixels.
    LOGFONTW description = {.lfHeight = -height, .lfQuality = ANTIALIASED_QUALITY, .lfPitchAndFamily = FF_SWISS};
    std::ranges::copy(L"Liberation Sans", description.lfFaceName);
    const UniqueGdiObject<HFONT> font(::CreateFontIndirectW(&description));
    const SelectedObject selected(dc, font.get());
    ::TextOutA(dc, kMargin, top, text.c_str(), static_cast<int>(text.size()));
}

void DrawHeading(HDC dc, const SPage& page) {
    for (int bit = 0; bit < kMarkBits; ++bit) {
        const int left = kMargin + bit * kMarkSize;
        // Page 5, binary 101, fills the squares that start at 500 and 900 and leaves the one at
        // 700 white.
        if (page.number >> bit & 1) Fill(dc, {left, kMarkTop, left + kMarkSize, kMarkTop + kMarkSize}, RGB(0, 0, 0));
    }
    Print(dc, 600, 400, FormatString("Page %d", page.number));
    Print(dc, 1150, 200, FormatString("Sheet %d, %s side", page.sheet, page.back ? "back" : "front"));
}

void DrawBody(HDC dc) {
    constexpr int kPatchTop = 1600, kPatchWidth = 600, kPatchHeight = 300;
    int left = kMargin;
    for (const COLORREF color : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}) {
        Fill(dc, {left, kPatchTop, left + kPatchWidth, kPatchTop + kPatchHeight}, color);
        left += kPatchWidth;
    }

    // The last line starts at 2300 + 17 * 400 = 9100, so the text ends well within an 11-inch
    // sheet.
    constexpr int kFirstLine = 2300, kLineStep = 400, kLines = 18;
    for (int line = 0; line < kLines; ++line) {
        Print(dc, kFirstLine + line * kLineStep, 220, kBodyText[line % std::size(kBodyText)]);
    }
}

void ConvertRow(const uint8_t* bgr, uint8_t* row, int width, int pixelType) {
    if (pixelType == TWPT_RGB) {
        // The canvas has the same byte order and depth as a TWPT_RGB page, so the row is copied as
        // it is.
        std::copy_n(bgr, size_t{3} * width, row);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const RgbQuad color = ReadBgr(bgr, x);
        if (pixelType == TWPT_BW) {
            WriteIndex(row, x, 1, GrayLevel(color) >= 128);
        } else {
            row[x] = pixelType == TWPT_GRAY ? GrayLevel(color) : PaletteIndex(color);
        }
    }
}

// The same noise every time. It is made eight samples at once, so that it adds little to the time that a page takes.
void AddNoise(MutableByteView samples, int noiseBits) {
    // Spreads the noise bits over all eight bytes: 2 bits give 3, and so 0x0303030303030303, which
    // changes a sample by 3 at most. With 0 bits the mask is 0 and the loop does not run.
    const uint64_t mask = 0x0101010101010101 * ((1u << std::clamp(noiseBits, 0, CHAR_BIT)) - 1);
    // The fixed default seed restarts the sequence at the top row each time, so a redrawn heading
    // gets the noise that the full sheet had there.
    std::mt19937_64 random;
    for (; mask != 0 && samples.size() >= sizeof mask; samples = samples.subspan(sizeof mask)) {
        const uint64_t noisy = *ValueAt<uint64_t>(samples) ^ (random() & mask);
        std::memcpy(samples.data(), &noisy, sizeof noisy);
    }
}

// Draws the top rows of the page anew, on white.
void DrawRows(const MutableDibView& page, const SPageFormat& format, int rows, const std::function<void(HDC)>& draw) {
    rows = std::min(rows, page.Height());
    // Nothing is left to draw when the scan area begins below the heading.
    if (rows <= 0) return;
    // The negative height puts the top row first in memory, which the row loop below relies on.
    const BITMAPINFO info = {{sizeof(BITMAPINFOHEADER), page.Width(), -rows, 1, 24}};
    const size_t stride = DibStride(page.Width(), 24);
    void* bits = nullptr;
    const UniqueGdiObject<HBITMAP> canvas(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const UniqueDC dc(::CreateCompatibleDC(nullptr));
    if (!canvas || !dc) throw std::bad_alloc();
    std::memset(bits, 0xFF, stride * rows);

    const SelectedObject selected(dc.get(), canvas.get());
    // Scales sheet units to pixels and moves the corner of the scan area to the origin. At 300 dpi
    // with the area starting at 0.5 inches, position 500 becomes 150 - 150 = 0.
    const XFORM toPixels = {.eM11 = static_cast<float>(format.xResolution) / kUnitsPerInch,
                            .eM22 = static_cast<float>(format.yResolution) / kUnitsPerInch,
                            .eDx = static_cast<float>(-std::round(format.area[0] * format.xResolution)),
                            .eDy = static_cast<float>(-std::round(format.area[1] * format.yResolution))};
    ::SetGraphicsMode(dc.get(), GM_ADVANCED);
    ::SetWorldTransform(dc.get(), &toPixels);
    ::SetBkMode(dc.get(), TRANSPARENT);
    // GDI may hold drawing calls back, so the flush has to follow before the bits are read
    // directly.
    draw(dc.get());
    ::GdiFlush();
    AddNoise({static_cast<uint8_t*>(bits), stride * rows}, format.noiseBits);

    for (int y = 0; y < rows; ++y) {
        ConvertRow(static_cast<const uint8_t*>(bits) + y * stride, page.RowFromTop(y), page.Width(), format.pixelType);
    }
}

NewDib NewSheet(const SPageFormat& format, const std::function<void(HDC)>& draw) {
    NewDib sheet = AllocateDib(format.Dib());
    if (!sheet) throw std::bad_alloc();
    sheet.view.SetGrayPalette();
    for (int index = 0; format.pixelType == TWPT_PALETTE && index < kMaxPaletteSize; ++index) {
        sheet.view.Palette()[index] = PaletteColor(index);
    }
    DrawRows(sheet.view, format, sheet.view.Height(), draw);
    return sheet;
}

}  // namespace

DibFormat SPageFormat::Dib() const {
    // At least one pixel, so that a tiny area still gives a bitmap. 8.5 inches at 300 dpi make
    // 2550.
    const auto pixels = [](double inches, int dpi) { return std::max(static_cast<int>(std::lround(inches * dpi)), 1); };
    return {pixels(area[2] - area[0], xResolution), pixels(area[3] - area[1], yResolution), BitDepthOf(pixelType),
            PelsPerMeterFromDpi(xResolution), PelsPerMeterFromDpi(yResolution)};
}

const NewDib& CPagePainter::Paint(const SPageFormat& format, const SPage& page) {
    // Both sheets depend on the format, so a change of it discards them.
    if (format != m_format) *this = {};
    m_format = format;
    if (page.blank) {
        if (!m_blank.block) m_blank = NewSheet(format, [](HDC) {});
        return m_blank;
    }

    if (!m_printed.block) m_printed = NewSheet(format, DrawBody);
    // With the area starting at 0.5 inches and 200 dpi, 1.0 inch or 200 rows are redrawn. They
    // start out white again, which removes the previous page's number.
    const double headingInches = static_cast<double>(kHeadingBottom) / kUnitsPerInch - format.area[1];
    DrawRows(m_printed.view, format, static_cast<int>(headingInches * format.yResolution),
             [&page](HDC dc) { DrawHeading(dc, page); });
    return m_printed;
}
