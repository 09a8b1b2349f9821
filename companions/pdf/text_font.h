// The font of a document's text layers: Type 3 fonts that grow by a glyph for each new character. They hold their own
// shapes and a map to Unicode, so the text needs nothing of the reader's machine and suits PDF/A, in any script.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/glyph_outlines.h"

namespace pdf {

class TextFont {
public:
    // Invisible text needs only blanks of one width.
    enum class Shapes { Blank, Drawn };

    struct Glyph {
        QPDFObjectHandle font;
        uint8_t code = 0;
        int advance = 0;  // in units of kUnitsPerEm
    };

    TextFont(QPDF& document, Shapes shapes) : m_document(document), m_shapes(shapes) {}

    const Glyph& GlyphOf(char32_t character);

private:
    void StartFont();
    Glyph Append(char32_t character, const std::string& name, const GlyphOutline& outline);

    QPDF& m_document;
    const Shapes m_shapes;
    GlyphOutlines m_outlines;
    std::map<char32_t, Glyph> m_glyphs;
    QPDFObjectHandle m_font;                       // the one that is being filled
    std::shared_ptr<std::u32string> m_characters;  // of that font, by code
};

}  // namespace pdf
