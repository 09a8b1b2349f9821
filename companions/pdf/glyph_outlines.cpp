/*
 * Turns a character into a filled path by asking GDI for its glyph outline at kUnitsPerEm units to
 * the em, from the first face in a fixed list that can supply it. Find tries the faces in order,
 * creates each font when it is first needed and keeps it in m_fonts. FindInSelectedFont names no
 * font itself: it reads whichever one is selected into the shared device context, so Find has to
 * select before it calls.
 */
#include "pdf/glyph_outlines.h"

#include <cstddef>
#include <span>

#include "foundation/bytes.h"

namespace pdf {
namespace {

constexpr const wchar_t* kFaces[] = {L"Arial",         L"Segoe UI",        L"Microsoft YaHei",
                                     L"Yu Gothic",     L"Malgun Gothic",   L"Nirmala UI",
                                     L"Leelawadee UI", L"Segoe UI Symbol", L"Tahoma"};
constexpr WORD kMissingGlyph = 0xFFFF;
constexpr UINT kEmbeddingForbidden = 2;
constexpr UINT kOutlineFormat = GGO_BEZIER | GGO_GLYPH_INDEX | GGO_UNHINTED;
constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
constexpr int kFrameAdvance = 600;
// Two rectangles that run in opposite directions, so that filling by the nonzero rule leaves a
// frame 50 units thick.
constexpr char kFramePath[] = "80 0 440 700 re 130 50 m 130 650 l 470 650 l 470 50 l h\n";

// Rounds to whole units: the top bit of the 16-bit fraction adds one. 2.5 is value 2 and fraction
// 0x8000, giving 3; -0.25 is value -1 and fraction 0xC000, giving 0.
std::string Coordinates(const POINTFX& point) {
    const auto round = [](FIXED number) { return std::to_string(number.value + (number.fract >> 15)); };
    return round(point.x) + ' ' + round(point.y) + ' ';
}

// One contour: a start point, then runs of lines and of cubic curves.
void AppendContour(std::string& path, ByteView contour) {
    path += Coordinates(ValueAt<TTPOLYGONHEADER>(contour).value().pfxStart) + "m\n";
    size_t offset = sizeof(TTPOLYGONHEADER);
    while (const std::optional<TTPOLYCURVE> run = ValueAt<TTPOLYCURVE>(contour, offset)) {
        offset += offsetof(TTPOLYCURVE, apfx);
        for (int point = 1; point <= run->cpfx; ++point, offset += sizeof(POINTFX)) {
            path += Coordinates(ValueAt<POINTFX>(contour, offset).value());
            if (run->wType != TT_PRIM_CSPLINE) {
                path += "l\n";
            } else if (point % 3 == 0) {
                // A cubic curve takes three points, so its operator follows points 3, 6, 9 and so
                // on of the run.
                path += "c\n";
            }
        }
    }
    path += "h\n";
}

std::string ToPath(ByteView outline) {
    std::string path;
    while (const std::optional<TTPOLYGONHEADER> header = ValueAt<TTPOLYGONHEADER>(outline)) {
        // The size in the header counts the whole contour with the header itself. A smaller one
        // would not move the loop past this header, and a larger one would reach beyond the
        // outline.
        if (header->cb < sizeof *header || header->cb > outline.size()) break;
        AppendContour(path, outline.first(header->cb));
        outline = outline.subspan(header->cb);
    }
    return path;
}

}  // namespace

GlyphOutline GlyphOutlines::Find(char32_t character) {
    for (size_t face = 0; face < std::size(kFaces) && character <= WCHAR_MAX; ++face) {
        // m_fonts[i] belongs to kFaces[i]; as the search starts at the first face, at most the
        // next font is lacking here.
        if (face == m_fonts.size()) {
            LOGFONTW font = {
                .lfHeight = -kUnitsPerEm, .lfCharSet = DEFAULT_CHARSET, .lfOutPrecision = OUT_TT_ONLY_PRECIS};
            ::lstrcpynW(font.lfFaceName, kFaces[face], LF_FACESIZE);
            m_fonts.emplace_back(::CreateFontIndirectW(&font));
        }
        const SelectedObject selected(m_dc.get(), m_fonts[face].get());
        if (std::optional<GlyphOutline> outline = FindInSelectedFont(static_cast<wchar_t>(character))) return *outline;
    }
    return {kFrameAdvance, kFramePath};
}

std::optional<GlyphOutline> GlyphOutlines::FindInSelectedFont(wchar_t character) const {
    OUTLINETEXTMETRICW font = {};
    if (!::GetOutlineTextMetricsW(m_dc.get(), sizeof font, &font) || (font.otmfsType & kEmbeddingForbidden)) {
        return std::nullopt;
    }
    // Set beforehand, so that a failed call reads as a missing glyph too.
    WORD glyph = kMissingGlyph;
    ::GetGlyphIndicesW(m_dc.get(), &character, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
    if (glyph == kMissingGlyph) return std::nullopt;

    GLYPHMETRICS metrics = {};
    const DWORD size = ::GetGlyphOutlineW(m_dc.get(), glyph, kOutlineFormat, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) return std::nullopt;
    std::vector<uint8_t> outline(size);
    // A blank such as a space has an outline of size 0, which is no failure: it keeps its advance
    // and gets an empty path.
    if (size != 0 &&
        ::GetGlyphOutlineW(m_dc.get(), glyph, kOutlineFormat, &metrics, size, outline.data(), &kIdentity) != size) {
        return std::nullopt;
    }
    return GlyphOutline{metrics.gmCellIncX, ToPath(outline)};
}

}  // namespace pdf
