// Draws images and words on top of what the pages of one document already show.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "pdf/page_facts.h"
#include "pdf/text_font.h"

namespace pdf {

struct Word {
    std::u32string text;
    Box box;
    int quarterTurns = 0;  // clockwise
    bool invisible = false;
};

// The words of PDFCore_AddTextToPage that have a text. Throws ModuleError when the JSON is no array.
std::vector<Word> ParseWords(std::string_view json);
// The placement of PDFCore_AddDIBToPage. Throws ModuleError when it has no area.
Box ParsePlacement(std::string_view json);

// Whether the box has an area, and coordinates that a PDF can hold.
bool IsDrawable(const Box& box);

class Canvas {
public:
    explicit Canvas(QPDF& document);

    void DrawImage(Page page, QPDFObjectHandle image, const Box& box);
    void DrawWords(Page page, std::span<const Word> words);
    // Gives the words' characters their codes before they are drawn invisibly.
    void PrepareWords(std::span<const Word> words);

private:
    std::string ShowWord(Page page, const Word& word);
    void Open(Page page);
    void Append(Page page, const std::string& content);

    QPDF& m_document;
    TextFont m_visibleFont;
    TextFont m_invisibleFont;
    std::set<QPDFObjGen> m_openPages;
};

}  // namespace pdf
