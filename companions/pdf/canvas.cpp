/*
 * Reads words and image placements from JSON, and draws them by appending content streams to
 * pages. Each drawing first goes through Canvas::Open, which on a page's first use gives it
 * resource dictionaries of its own and shuts its old content into a saved graphics state. Only
 * then can NameResource enter fonts and images there and Canvas::Append add a stream. Images and
 * words are placed the same way, by a matrix that takes the unit square to their box.
 */
#include "pdf/canvas.h"

#include <utf8.h>

#include <algorithm>
#include <cmath>

#include <corvantis/pdf.h>
#include <qpdf/QPDFMatrix.hh>

#include "foundation/json_members.h"
#include "foundation/string_utils.h"
#include "pdf/streams.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

using Object = QPDFObjectHandle;

constexpr double kLargestCoordinate = 1e8;
constexpr double kSmallestSide = 0.001;
constexpr double kBaseline = 0.2;  // of a word's height
// PDF's text rendering mode 3 neither fills nor strokes. The JSON's renderMode uses the same
// number, and every other value counts as visible.
constexpr int kInvisibleRenderMode = 3;

// What is missing or not a number counts as 0, so a word without a rect gets an empty box, which
// DrawWords passes over.
double NumberAt(const Json::Value& array, Json::ArrayIndex index) {
    return array.isArray() && array[index].isNumeric() ? array[index].asDouble() : 0;
}

bool IsRightToLeftLetter(char32_t character) {
    const auto within = [character](char32_t first, char32_t last) { return character >= first && character <= last; };
    // These digits lie within the ranges below, but numbers run from left to right in such scripts
    // too, so they must not be reversed.
    const bool isArabicDigit = within(0x0660, 0x0669) || within(0x06F0, 0x06F9);
    return (within(0x0590, 0x08FF) || within(0xFB1D, 0xFDFF) || within(0xFE70, 0xFEFC)) && !isArabicDigit;
}

// A PDF holds characters as they are seen, from left to right.
std::u32string ToVisualOrder(std::u32string text) {
    for (auto run = text.begin(); run != text.end();) {
        run = std::find_if(run, text.end(), IsRightToLeftLetter);
        const auto end = std::find_if_not(run, text.end(), IsRightToLeftLetter);
        std::reverse(run, end);
        run = end;
    }
    return text;
}

// Takes the unit square to the box, turned clockwise within it.
QPDFMatrix Filling(const Box& box, int quarterTurns) {
    const auto [width, height] = SizeOf(box);
    switch (quarterTurns) {
    // For a box from (10, 20) to (110, 70), (0, 0) goes to (10, 70) and (1, 0) to (10, 20), so
    // text runs down the left side.
    case 1: return {0, -height, width, 0, box.llx, box.ury};
    case 2: return {-width, 0, 0, -height, box.urx, box.ury};
    case 3: return {0, height, -width, 0, box.urx, box.lly};
    default: return {width, 0, 0, height, box.llx, box.lly};
    }
}

// A dictionary of the same entries that no other page shares.
Object OwnCopy(Object dictionary) {
    return dictionary.isDictionary() ? Object::newDictionary(dictionary.getDictAsMap()) : Object::newDictionary();
}

// The name by which the content of an opened page can use the resource.
std::string NameResource(Page page, const std::string& kind, Object resource) {
    Object names = page.getObjectHandle().getKey("/Resources").getKey(kind);
    std::string name = "/QV" + std::to_string(resource.getObjectID());
    // Object 12 becomes /QV12, or /QV12_ where the page has that name for another object. A
    // resource that is already there keeps its name.
    while (names.hasKey(name) && names.getKey(name).getObjGen() != resource.getObjGen()) {
        name += '_';
    }
    names.replaceKey(name, resource);
    return name;
}

}  // namespace

std::vector<Word> ParseWords(std::string_view json) {
    const std::optional<Json::Value> list = ParseJsonString(json, JsonErrors::Quiet);
    if (!list || !list->isArray()) throw ModuleError(PDFCORE_INVALID_ARGUMENT, "the words are not a JSON array");

    std::vector<Word> words;
    for (const Json::Value& word : *list) {
        const std::string text = JsonText(word, "text");
        if (text.empty()) continue;
        const Json::Value& rect = word["rect"];
        // Invalid bytes are replaced first, because utf8to32 throws on them.
        words.push_back({ToVisualOrder(utf8::utf8to32(utf8::replace_invalid(text))),
                         Box(NumberAt(rect, 0), NumberAt(rect, 1), NumberAt(rect, 2), NumberAt(rect, 3)),
                         QuarterTurnsOf(JsonInt(word, "orientation")),
                         JsonInt(word, "renderMode") == kInvisibleRenderMode});
    }
    return words;
}

Box ParsePlacement(std::string_view json) {
    const Json::Value placement = ParseJsonObject(json);
    const double x = NumberAt(placement["position"], 0);
    const double y = NumberAt(placement["position"], 1);
    const Box box(x, y, x + JsonNumber(placement, "imageWidth"), y + JsonNumber(placement, "imageHeight"));
    if (!IsDrawable(box)) throw ModuleError(PDFCORE_INVALID_ARGUMENT, "the image's placement is not usable");
    return box;
}

bool IsDrawable(const Box& box) {
    const Size size = SizeOf(box);
    // Where the low corner lies below the high one, bounding the first from below and the second
    // from above bounds all four coordinates.
    return size.width >= kSmallestSide && size.height >= kSmallestSide &&
           std::max({-box.llx, -box.lly, box.urx, box.ury}) <= kLargestCoordinate;
}

Canvas::Canvas(QPDF& document)
    : m_document(document),
      m_visibleFont(document, TextFont::Shapes::Drawn),
      m_invisibleFont(document, TextFont::Shapes::Blank) {}

void Canvas::DrawImage(Page page, QPDFObjectHandle image, const Box& box) {
    Open(page);
    // An image fills the unit square of its coordinate system, so the matrix alone sets its place
    // and size.
    Append(page, Filling(box, 0).unparse() + " cm " + NameResource(page, "/XObject", image) + " Do\n");
}

void Canvas::DrawWords(Page page, std::span<const Word> words) {
    Open(page);
    std::string content;
    for (const Word& word : words) {
        if (IsDrawable(word.box)) content += ShowWord(page, word);
    }
    if (!content.empty()) Append(page, "BT\n" + content + "ET\n");
}

void Canvas::PrepareWords(std::span<const Word> words) {
    for (const Word& word : words) {
        std::ranges::for_each(word.text, [this](char32_t character) { m_invisibleFont.GlyphOf(character); });
    }
}

// The text must not be empty, since its first character opens the string that the end closes;
// ParseWords drops words without text. Mode and font are set anew for each word.
std::string Canvas::ShowWord(Page page, const Word& word) {
    TextFont& font = word.invisible ? m_invisibleFont : m_visibleFont;
    std::string runs;
    QPDFObjGen currentFont;
    double advance = 0;
    for (const char32_t character : word.text) {
        const TextFont::Glyph& glyph = font.GlyphOf(character);
        // A word may need several fonts. A change closes the string and opens another, as in "/QV7
        // 1 Tf <0102> Tj /QV9 1 Tf <03".
        if (glyph.font.getObjGen() != currentFont) {
            runs += (runs.empty() ? "" : "> Tj ") + NameResource(page, "/Font", glyph.font) + " 1 Tf <";
            currentFont = glyph.font.getObjGen();
        }
        runs += FormatString("%02X", glyph.code);
        advance += glyph.advance;
    }

    QPDFMatrix matrix = Filling(word.box, word.quarterTurns);
    // Still in the unit square, so the baseline is lifted along the word's own upward direction,
    // however it is turned.
    matrix.translate(0, kBaseline);
    // Makes the word as wide as its box: an advance of twice kUnitsPerEm is scaled by 0.5. An
    // advance of 0 would divide by zero.
    if (advance > 0) matrix.scale(kUnitsPerEm / advance, 1);
    return std::to_string(word.invisible ? kInvisibleRenderMode : 0) + " Tr " + matrix.unparse() + " Tm " + runs +
           "> Tj\n";
}

// A copied page may share its resources with others, and its content may leave the graphics state changed.
void Canvas::Open(Page page) {
    Object entries = page.getObjectHandle();
    if (!m_openPages.insert(entries.getObjGen()).second) return;

    Object resources = OwnCopy(entries.getKey("/Resources"));
    // Missing dictionaries become empty ones, so that NameResource always has one to add to.
    for (const char* kind : {"/Font", "/XObject"}) {
        resources.replaceKey(kind, OwnCopy(resources.getKey(kind)));
    }
    entries.replaceKey("/Resources", resources);

    std::vector<Object> contents = Items(entries.getKey("/Contents"));
    if (!contents.empty()) {
        // A page's content streams run as one, so this pair undoes what the old content changed
        // before anything appended is drawn.
        contents.insert(contents.begin(), Object::newStream(&m_document, "q\n"));
        contents.push_back(Object::newStream(&m_document, "\nQ\n"));
    }
    // Append relies on an array here, and a new one is shared with no other page.
    entries.replaceKey("/Contents", Object::newArray(contents));
}

void Canvas::Append(Page page, const std::string& content) {
    page.getObjectHandle().getKey("/Contents").appendItem(Object::newStream(&m_document, "q\n" + content + "Q\n"));
}

}  // namespace pdf
