/*
 * Gives a character a code in a Type 3 font the first time it is asked for, and answers from a map
 * after that. GlyphOf starts a new font when there is none or the current one is full, and Append
 * then adds the drawing procedure, name and width. A glyph carries its own font, since the glyphs
 * of one text may lie in several.
 */
#include "pdf/text_font.h"

#include <qpdf/QUtil.hh>

#include "foundation/string_utils.h"

namespace pdf {
namespace {

using Object = QPDFObjectHandle;

constexpr size_t kCodesPerFont = 256;
constexpr int kBlankAdvance = kUnitsPerEm / 2;
constexpr char kGlyphBounds[] = "-500 -400 1500 1200";
constexpr char32_t kLastBasicCharacter = 0xFFFF;

std::string UnicodeMap(const std::u32string& characters) {
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n";
    for (unsigned code = 0; code < characters.size(); ++code) {
        // A character beyond U+FFFF becomes a surrogate pair: U+1F600 at code 1 maps 01 to
        // D83DDE00.
        map += FormatString("1 beginbfchar <%02X> <%s> endbfchar\n", code,
                            QUtil::hex_encode(QUtil::toUTF16(characters[code])).c_str());
    }
    return map + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

}  // namespace

const TextFont::Glyph& TextFont::GlyphOf(char32_t character) {
    if (const auto known = m_glyphs.find(character); known != m_glyphs.end()) return known->second;

    if (!m_characters || m_characters->size() == kCodesPerFont) StartFont();
    const std::string name =
        FormatString(character > kLastBasicCharacter ? "/u%X" : "/uni%04X", static_cast<unsigned>(character));
    // Append runs before the map gets its entry, so an exception leaves no empty glyph behind.
    // References handed out earlier stay valid, as std::map does not move its elements.
    return m_glyphs[character] = Append(
               character, name, m_shapes == Shapes::Drawn ? m_outlines.Find(character) : GlyphOutline{kBlankAdvance});
}

void TextFont::StartFont() {
    m_font = m_document.makeIndirectObject(Object::parse(
        FormatString("<< /Type /Font /Subtype /Type3 /FontBBox [%s] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
                     "/Encoding << /Type /Encoding /Differences [0] >> /FirstChar 0 /Widths [] /Resources << >> >>",
                     kGlyphBounds)));
    m_characters = std::make_shared<std::u32string>();

    Object map = Object::newStream(&m_document);
    // The map is generated when qpdf asks for the data, so it covers the characters added until
    // then. Sharing the string keeps it alive even when the TextFont is gone or has moved on to
    // another font.
    map.replaceStreamData(
        [characters = m_characters](Pipeline* out) {
            *out << UnicodeMap(*characters);
            out->finish();
        },
        Object::newNull(), Object::newNull());
    m_font.replaceKey("/ToUnicode", map);

    // Viewers guess the size of a Type 3 font from its first glyph, which they take to be half an em wide.
    Append(U' ', "/space", {kBlankAdvance});
}

TextFont::Glyph TextFont::Append(char32_t character, const std::string& name, const GlyphOutline& outline) {
    std::string procedure = FormatString("%d 0 %s d1\n", outline.advance, kGlyphBounds);
    if (!outline.path.empty()) procedure += outline.path + "f\n";

    // The code is the index that the character is about to get, so it is read before the push.
    // Characters, names and widths must grow together, as their position is the code.
    const auto code = static_cast<uint8_t>(m_characters->size());
    m_characters->push_back(character);
    m_font.getKey("/CharProcs").replaceKey(name, Object::newStream(&m_document, procedure));
    m_font.getKey("/Encoding").getKey("/Differences").appendItem(Object::newName(name));
    m_font.getKey("/Widths").appendItem(Object::newInteger(outline.advance));
    m_font.replaceKey("/LastChar", Object::newInteger(code));
    return {m_font, code, outline.advance};
}

}  // namespace pdf
