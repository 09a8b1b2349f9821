// CImage: text over an optional box. GDI draws the glyphs white on black into a stencil of their own, through which
// the text colour is then painted, so that the image may have any depth.
#include <cmath>

#include "foundation/handles.h"
#include "imaging/image.h"
#include "imaging/outline.h"
#include "imaging/pixels.h"

namespace {

constexpr UINT kTextFormat = DT_NOPREFIX | DT_EXPANDTABS;
constexpr float kMaxCorner = 0.5f;
constexpr float kDefaultCorner = 0.1f;
constexpr double kInsetPerRadius = 0.29289;  // 1 - cos 45 degrees: how far a round corner reaches into the box
constexpr int kInkMargin = 3;
constexpr int kTenthsPerDegree = 10;

// The comparisons are such that NaN counts as out of range.
TextStyle WithinRange(TextStyle style) {
    if (!(style.corner >= 0 && style.corner <= kMaxCorner)) style.corner = kDefaultCorner;
    if (!(style.opacity >= 0 && style.opacity <= 1)) style.opacity = 0;
    return style;
}

// A solid box has square corners.
int CornerRadius(int64_t lineHeight, const TextStyle& style) {
    return style.opacity < 1 ? static_cast<int>(static_cast<float>(lineHeight) * style.corner / 100) : 0;
}

// CR, LF and CR LF each end a line.
int CountLines(std::wstring_view text) {
    int lines = 1;
    wchar_t previous = 0;
    for (const wchar_t character : text) {
        if (character == L'\r' || (character == L'\n' && previous != L'\r')) ++lines;
        previous = character;
    }
    return lines;
}

// In stored rows. It may reach, or lie, beyond the image.
struct Box {
    int64_t left = 0;
    int64_t first = 0;
    int64_t width = 0;
    int64_t height = 0;
    int radius = 0;

    // The rows that the corners take off either end of a column.
    int64_t Trim(int64_t column) const {
        const int64_t intoCorner = column <= radius ? radius - column : column - (width - radius - 1);
        if (intoCorner <= 0) return 0;
        const auto reach = static_cast<float>(int64_t{radius} * radius - intoCorner * intoCorner);
        return static_cast<int64_t>(radius + 0.5 - std::sqrt(double{reach}));
    }
};

// A box that would end below the picture is moved up.
int64_t FirstStoredRow(const DibView& dib, int64_t pageBottom) {
    return std::max<int64_t>(0, dib.Height() - pageBottom - 1);
}

// Calls paint(x, y, column, row) for the pixels of the box that lie in the image: in the image's terms and the box's.
template <class Paint>
void ForEachPixel(const DibView& dib, const Box& box, Paint paint) {
    const int64_t right = std::min<int64_t>(box.left + box.width, dib.Width());
    const int64_t end = std::min<int64_t>(box.first + box.height, dib.Height());
    for (int64_t y = std::max<int64_t>(box.first, 0); y < end; ++y) {
        for (int64_t x = box.left; x < right; ++x) {
            paint(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x - box.left),
                  static_cast<int>(y - box.first));
        }
    }
}

void FillRoundRect(const MutableDibView& dib, const Box& box, const TextStyle& style) {
    if (style.opacity == 0) return;
    const PixelReader reader(dib);
    const PixelWriter writer(dib);
    const Channels tint = ToChannels(RgbQuad::FromColorRef(style.boxColor)) * style.opacity;
    ForEachPixel(dib, box, [&](int x, int y, int column, int row) {
        const int64_t trim = box.Trim(column);
        if (row < trim || row >= box.height - trim) return;
        writer.Fill(y, x, x + 1, ToColor(tint + ToChannels(reader.At(x, y)) * (1 - style.opacity)));
    });
}

void PaintThroughStencil(const MutableDibView& dib, const Box& place, const DibView& stencil, RgbQuad color) {
    const PixelWriter writer(dib);
    ForEachPixel(dib, place, [&](int x, int y, int column, int row) {
        if (ReadBgr(stencil.Row(row), column).blue != 0) writer.Fill(y, x, x + 1, color);
    });
}

// What a font's two angles ask for.
enum class Turning {
    None,
    Picture,   // escapement alone: the text is drawn level and the stencil is turned
    Glyphs,    // orientation alone: GDI turns each glyph
    Baseline,  // both: GDI turns the line
};

Turning TurningOf(const LOGFONTW& font) {
    if (font.lfOrientation == 0) return font.lfEscapement == 0 ? Turning::None : Turning::Picture;
    return font.lfEscapement == 0 ? Turning::Glyphs : Turning::Baseline;
}

struct StencilLayout {
    SIZE size{};
    RECT textRect{};
    UINT format = kTextFormat;
    int textHeight = 0;
    int radius = 0;
    int inset = 0;
};

StencilLayout LayOutStencil(SIZE text, int lines, const TextStyle& style) {
    StencilLayout layout;
    POINT origin{};
    const Turning turning = TurningOf(style.font);
    if (turning == Turning::Baseline) {
        // GDI turns counter-clockwise as seen, on a canvas whose y axis points down.
        const Outline turned =
            Outline(text.cx, text.cy).Turned(Rotation(-(style.font.lfEscapement / kTenthsPerDegree)));
        origin = {SaturateToInt(std::abs(turned.Min().x + 0.5f)), SaturateToInt(std::abs(turned.Min().y + 0.5f))};
        text = {SaturateToInt(turned.Size().x), SaturateToInt(turned.Size().y)};
    }
    layout.textHeight = text.cy;
    layout.radius = CornerRadius(text.cy / lines, style);
    layout.inset = static_cast<int>(layout.radius * kInsetPerRadius);

    const double textWidth = static_cast<double>(text.cx) + (style.font.lfItalic ? text.cy / 2 / lines : 0);
    double width = textWidth + 2 * layout.inset;
    double height = static_cast<double>(text.cy) + 2 * layout.inset;
    if (turning == Turning::Glyphs) {
        // Some versions of GDI turn the whole line. It gets room on every side; what stays empty is cut off afterwards.
        const int reach = SaturateToInt(width + height);
        origin = {reach, reach};
        width = height = 2.0 * reach;
    }
    if (turning == Turning::Glyphs || turning == Turning::Baseline) layout.format |= DT_NOCLIP;
    layout.size = {SaturateToInt(width), SaturateToInt(height)};
    layout.textRect = {origin.x, origin.y, SaturateToInt(origin.x + textWidth),
                       SaturateToInt(static_cast<double>(origin.y) + text.cy)};
    return layout;
}

UniqueGdiObject<HBITMAP> CreateCanvas(HDC dc, SIZE size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    if (!DibLayout::Of(info.bmiHeader)) return {};
    void* bits = nullptr;
    return UniqueGdiObject<HBITMAP>(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

// Empty when GDI runs out of resources.
std::optional<StencilLayout> RenderStencil(std::wstring_view text, const TextStyle& style, CImage& stencil) {
    const UniqueDC dc(::CreateCompatibleDC(nullptr));
    if (!dc) return {};

    LOGFONTW description = style.font;
    description.lfFaceName[LF_FACESIZE - 1] = 0;
    if (TurningOf(description) == Turning::Picture) description.lfEscapement = 0;
    const UniqueGdiObject<HFONT> font(::CreateFontIndirectW(&description));
    if (font && description.lfOrientation != 0) ::SetGraphicsMode(dc.get(), GM_ADVANCED);
    const SelectedObject selectedFont(dc.get(), font ? font.get() : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc.get(), RGB(255, 255, 255));
    ::SetBkColor(dc.get(), RGB(0, 0, 0));
    ::SetBkMode(dc.get(), OPAQUE);

    const int length = SaturateToInt(static_cast<double>(text.size()));
    RECT measured{};
    ::DrawTextW(dc.get(), text.data(), length, &measured, kTextFormat | DT_CALCRECT);
    StencilLayout layout = LayOutStencil({measured.right, measured.bottom}, CountLines(text), style);

    const auto canvas = CreateCanvas(dc.get(), layout.size);
    if (!canvas) return {};
    {
        const SelectedObject selectedCanvas(dc.get(), canvas.get());
        ::PatBlt(dc.get(), 0, 0, layout.size.cx, layout.size.cy, BLACKNESS);
        ::DrawTextW(dc.get(), text.data(), length, &layout.textRect, layout.format);
    }
    if (!stencil.CreateFromHBITMAP(canvas.get())) return {};
    return layout;
}

bool TurnAndTrimStencil(CImage& stencil, const LOGFONTW& font) {
    const Turning turning = TurningOf(font);
    if (turning != Turning::Picture && turning != Turning::Glyphs) return true;

    const int degrees = (font.lfEscapement / kTenthsPerDegree % 360 + 360) % 360;
    if (!stencil.Rotate(static_cast<float>(degrees), {.background = kBlack}, false)) return false;

    auto ink = stencil.GetBoundingRect(kBlack);
    if (!ink) return true;
    ::InflateRect(&*ink, kInkMargin, kInkMargin);
    return stencil.Crop(*ink);
}

}  // namespace

bool CImage::DrawText(int x, int y, std::wstring_view text, const TextStyle& givenStyle) {
    const auto dib = BeginPixelWork() ? MakeWritable() : std::nullopt;
    if (!dib) return false;
    const TextStyle style = WithinRange(givenStyle);
    const int64_t left = std::max(x, 0);
    const int64_t top = std::max(y, 0);

    if (text.empty()) {
        const int right = HIWORD(style.textColor);
        const int bottom = LOWORD(style.textColor);
        const int64_t height = bottom - top;
        FillRoundRect(*dib, {left, FirstStoredRow(*dib, bottom), right - left, height, CornerRadius(height, style)},
                      style);
        return true;
    }

    CImage stencil;
    const auto layout = RenderStencil(text, style, stencil);
    if (!layout) return Fail(ImageError::OutOfMemory);
    if (!TurnAndTrimStencil(stencil, style.font)) return Fail(stencil.GetErrorCode());

    Box box{left, FirstStoredRow(*dib, top + layout->textHeight), stencil.GetWidth(), stencil.GetHeight(),
            layout->radius};
    FillRoundRect(*dib, box, style);
    box.left += layout->inset;
    box.first -= layout->inset;
    PaintThroughStencil(*dib, box, stencil.Dib(), RgbQuad::FromColorRef(style.textColor));
    return true;
}
