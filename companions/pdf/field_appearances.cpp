/*
 * Draws the appearance streams of a form's text, choice and button widgets when the form asks for
 * them, and then clears that request. DrawAppearancesIfNeeded walks the widgets page by page and
 * hands each to a drawing function by its field type. That function builds an Appearance, which
 * gathers content operators in one string: first the box, then at most one piece of text, and at
 * the end Stream wraps them as a form XObject for /AP /N. The text methods first look up the font
 * of /DA, which sets the widths and the encoding that measuring, wrapping and writing share. Text
 * stays in WinAnsi codes while it is measured and laid out, and turns into the font's own codes as
 * it is written.
 */
#include "pdf/field_appearances.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <sstream>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include "pdf/streams.h"

namespace pdf {
namespace {

using Object = QPDFObjectHandle;

constexpr double kPadding = 2;                // between the border and the text
constexpr double kBaselineDrop = 0.4;         // of the font size, from the middle of the box
constexpr double kDefaultBorder = 1;          // of /BS without /W
constexpr double kMultilineTop = 3;           // from the top of the box to the top of the first line
// The search goes down from here in whole points, so an automatic size of several lines is a whole
// number from 20 to 1.
constexpr double kLargestMultilineSize = 20;  // that an automatic size of several lines starts from
constexpr double kDescentRoom = 0.33;         // of the size, below the last line's baseline
constexpr double kListLeading = 1.1;          // of the size, from one choice of a list box to the next
constexpr double kListDescent = 0.2;          // of the size, below a chosen line's baseline in its highlight
constexpr int kFirstWidth = ' ';              // the first character of the tables of widths below
// Bits of a field's /Ff. The PDF standard counts bit positions from 1, so its position 18 is 1 <<
// 17 here. Each flag is tested only in the drawing of the field type that it belongs to.
constexpr int kComboFlag = 1 << 17;
constexpr int kEditFlag = 1 << 18;
constexpr int kCombFlag = 1 << 24;
constexpr int kMultilineFlag = 1 << 12;
constexpr int kPasswordFlag = 1 << 13;

// Advances of characters from ' ', in thousandths of the size. The standard fonts, which documents name without widths
// of their own, by WinAnsiEncoding; their other faces come close enough to these to quad a line.
using Widths = std::array<int, 256 - kFirstWidth>;
constexpr Widths kSans = {
    278,  278, 355, 556,  556, 889, 667, 191, 333, 333, 389, 584,  278, 333, 278,  278, 556,  556,  556, 556,  556,
    556,  556, 556, 556,  556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722,  722, 667,  611,  778, 722,  278,
    500,  667, 556, 833,  722, 778, 667, 778, 722, 667, 611, 722,  667, 944, 667,  667, 611,  278,  278, 278,  469,
    556,  333, 556, 556,  500, 556, 556, 278, 556, 556, 222, 222,  500, 222, 833,  556, 556,  556,  556, 333,  500,
    278,  556, 500, 722,  500, 500, 500, 334, 260, 334, 584, 350,  556, 350, 222,  556, 333,  1000, 556, 556,  333,
    1000, 667, 333, 1000, 350, 611, 350, 350, 222, 222, 333, 333,  350, 556, 1000, 333, 1000, 500,  333, 944,  350,
    500,  667, 278, 333,  556, 556, 556, 556, 260, 556, 333, 737,  370, 556, 584,  333, 737,  333,  400, 584,  333,
    333,  333, 556, 537,  278, 333, 333, 365, 556, 834, 834, 834,  611, 667, 667,  667, 667,  667,  667, 1000, 722,
    667,  667, 667, 667,  278, 278, 278, 278, 722, 722, 778, 778,  778, 778, 778,  584, 778,  722,  722, 722,  722,
    667,  667, 611, 556,  556, 556, 556, 556, 556, 889, 500, 556,  556, 556, 556,  278, 278,  278,  278, 556,  556,
    556,  556, 556, 556,  556, 584, 611, 556, 556, 556, 556, 500,  556, 500};
constexpr Widths kBoldSans = {
    278,  333, 474, 556,  556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278,  278, 556,  556,  556, 556,  556,
    556,  556, 556, 556,  556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722,  722, 667,  611,  778, 722,  278,
    556,  722, 611, 833,  722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,  667, 611,  333,  278, 333,  584,
    556,  333, 556, 611,  556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,  611, 611,  611,  611, 389,  556,
    333,  611, 556, 778,  556, 556, 500, 389, 280, 389, 584, 350, 556, 350, 278,  556, 500,  1000, 556, 556,  333,
    1000, 667, 333, 1000, 350, 611, 350, 350, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556,  333, 944,  350,
    500,  667, 278, 333,  556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584,  333, 737,  333,  400, 584,  333,
    333,  333, 611, 556,  278, 333, 333, 365, 556, 834, 834, 834, 611, 722, 722,  722, 722,  722,  722, 1000, 722,
    667,  667, 667, 667,  278, 278, 278, 278, 722, 722, 778, 778, 778, 778, 778,  584, 778,  722,  722, 722,  722,
    667,  667, 611, 556,  556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556,  278, 278,  278,  278, 611,  611,
    611,  611, 611, 611,  611, 584, 611, 611, 611, 611, 611, 556, 611, 556};
constexpr Widths kSerif = {
    250,  333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250,  278, 500, 500,  500, 500, 500,
    500,  500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667,  722, 611, 556,  722, 722, 333,
    389,  722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722,  722, 611, 333,  278, 333, 469,
    500,  333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778,  500, 500, 500,  500, 333, 389,
    278,  500, 500, 722, 500, 500, 444, 480, 200, 480, 541, 350, 500, 350, 333,  500, 444, 1000, 500, 500, 333,
    1000, 556, 333, 889, 350, 611, 350, 350, 333, 333, 444, 444, 350, 500, 1000, 333, 980, 389,  333, 722, 350,
    444,  722, 250, 333, 500, 500, 500, 500, 200, 500, 333, 760, 276, 500, 564,  333, 760, 333,  400, 564, 300,
    300,  333, 500, 453, 250, 333, 300, 310, 500, 750, 750, 750, 444, 722, 722,  722, 722, 722,  722, 889, 667,
    611,  611, 611, 611, 333, 333, 333, 333, 722, 722, 722, 722, 722, 722, 722,  564, 722, 722,  722, 722, 722,
    722,  556, 500, 444, 444, 444, 444, 444, 444, 667, 444, 444, 444, 444, 444,  278, 278, 278,  278, 500, 500,
    500,  500, 500, 500, 500, 564, 500, 500, 500, 500, 500, 500, 500, 500};
constexpr Widths kBoldSerif = {
    250,  333, 555, 500,  500, 1000, 833, 278, 333, 333, 500, 570, 250, 333,  250,  278, 500,  500,  500, 500,  500,
    500,  500, 500, 500,  500, 333,  333, 570, 570, 570, 500, 930, 722, 667,  722,  722, 667,  611,  778, 778,  389,
    500,  778, 667, 944,  722, 778,  611, 778, 722, 556, 667, 722, 722, 1000, 722,  722, 667,  333,  278, 333,  581,
    500,  333, 500, 556,  444, 556,  444, 333, 500, 556, 278, 333, 556, 278,  833,  556, 500,  556,  556, 444,  389,
    333,  556, 500, 722,  500, 500,  444, 394, 220, 394, 520, 350, 500, 350,  333,  500, 500,  1000, 500, 500,  333,
    1000, 556, 333, 1000, 350, 667,  350, 350, 333, 333, 500, 500, 350, 500,  1000, 333, 1000, 389,  333, 722,  350,
    444,  722, 250, 333,  500, 500,  500, 500, 220, 500, 333, 747, 300, 500,  570,  333, 747,  333,  400, 570,  300,
    300,  333, 556, 540,  250, 333,  300, 330, 500, 750, 750, 750, 500, 722,  722,  722, 722,  722,  722, 1000, 722,
    667,  667, 667, 667,  389, 389,  389, 389, 722, 722, 778, 778, 778, 778,  778,  570, 778,  722,  722, 722,  722,
    722,  611, 556, 500,  500, 500,  500, 500, 500, 722, 444, 444, 444, 444,  444,  278, 278,  278,  278, 500,  556,
    500,  500, 500, 500,  500, 570,  500, 556, 556, 556, 556, 500, 556, 500};
// Indexed like the tables above but by ZapfDingbats' own codes, and only up to '~'; Advance gives
// 0 for codes past the end. The "3" that ticks a check box is entry 19, 755.
constexpr std::array<int, '~' - kFirstWidth + 1> kDingbats = {
    278, 974, 961, 974, 980, 719, 789, 790, 791, 690, 960, 939, 549, 855, 911, 933, 911, 945, 974,
    755, 846, 762, 761, 571, 677, 763, 760, 759, 754, 494, 552, 537, 577, 692, 786, 788, 788, 790,
    793, 794, 816, 823, 789, 841, 823, 833, 816, 831, 923, 744, 723, 749, 790, 792, 695, 776, 768,
    792, 759, 707, 708, 682, 701, 826, 815, 789, 789, 707, 687, 696, 689, 786, 787, 713, 791, 785,
    791, 873, 761, 762, 762, 759, 759, 892, 892, 788, 784, 438, 138, 277, 415, 392, 392, 668, 668};
// One advance for the faces of Courier, in thousandths like the tables, so that no table is needed
// for them.
constexpr int kMonospaced = 600;

size_t CodePoints(std::string_view utf8) {
    // Continuation bytes of UTF-8 have the form 10xxxxxx, so leaving them out counts one byte for
    // each character: "é" is C3 A9 and counts 1. The cast keeps bytes above 0x7F from being
    // widened as negative numbers.
    return std::ranges::count_if(utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// To the hundredth, halves away from 0 after scaling, as viewers write the appearances that they draw: a line that
// starts half a hundredth over would land on another subpixel.
std::string Number(double value) {
    // Rounding before formatting settles exact ties: 0.125 becomes 13 hundredths and prints as
    // 0.13, where formatting to two places alone would round the tie to the even 0.12. Working on
    // the absolute value and restoring the sign afterwards makes -0.125 into -0.13 by the same
    // rule.
    const double hundredths = std::floor(std::abs(value) * 100 + 0.5);
    return QUtil::double_to_string(std::copysign(hundredths / 100, value), 2);
}

// The advances of a font's characters: by the font's codes where it has widths, else by WinAnsi's.
class FontWidths {
public:
    // Chooses one of three sources that Advance then tells apart: the font's own /Widths, a table
    // for a standard font, or one advance for all codes. A font's own widths win over its name,
    // because they are what the document says its glyphs advance.
    explicit FontWidths(Object font) {
        if (Object widths = Entry(font, "/Widths"); widths.isArray() && Entry(font, "/FirstChar").isInteger()) {
            m_first = Entry(font, "/FirstChar").getIntValue();
            for (Object width : widths.aitems()) {
                // An entry that is not a number counts as 0 instead of being skipped, since
                // skipping it would move each later width to the wrong code.
                m_widths.push_back(width.isNumber() ? width.getNumericValue() : 0);
            }
            // The width of codes outside /Widths, which stays 0 if the descriptor has none.
            Object missing = Entry(Entry(font, "/FontDescriptor"), "/MissingWidth");
            m_missing = missing.isNumber() ? missing.getNumericValue() : 0;
            // Leaving here keeps m_table empty and m_monospaced false, which is how Advance knows
            // to use m_widths.
            return;
        }
        std::string name = Entry(font, "/BaseFont").isName() ? Entry(font, "/BaseFont").getName() : "";
        // An embedded subset has a tag before its name, as in "/ABCDEF+Times-Bold". Dropping it up
        // to the plus leaves "Times-Bold", so that the tag's letters take no part in the searches
        // below. A name without a tag keeps its slash, which does not matter to a search for a
        // part of it.
        if (const size_t subset = name.find('+'); subset != std::string::npos) name.erase(0, subset + 1);
        const bool bold = name.find("Bold") != std::string::npos;
        // Tested before the tables because weight makes no difference here: "Courier-Bold"
        // advances 600 as well, so `bold` is not consulted.
        if (name.find("Courier") != std::string::npos) {
            m_monospaced = true;
        } else if (name.find("Dingbats") != std::string::npos) {
            m_table = kDingbats;
        } else if (name.find("Times") != std::string::npos || name.find("Serif") != std::string::npos) {
            m_table = bold ? kBoldSerif : kSerif;
        } else {
            // The fallback for names that match nothing above, including a font without /BaseFont,
            // which is measured as a sans serif.
            m_table = bold ? kBoldSans : kSans;
        }
    }

    // Tells WidthOf which codes to pass in: the font's own if this is true, WinAnsi's if not.
    // Mixing them up would measure one character by the advance of another wherever the two
    // encodings differ.
    bool OfCodes() const { return !m_widths.empty(); }

    double Advance(unsigned char code) const {
        if (m_monospaced) return kMonospaced;
        if (!m_table.empty()) {
            // For a code below ' ' the unsigned subtraction wraps to a huge index, so the test of
            // the code itself stands beside the test of the index. Control characters such as a
            // line feed therefore advance 0.
            const size_t index = size_t{code} - kFirstWidth;
            return code >= kFirstWidth && index < m_table.size() ? m_table[index] : 0;
        }
        // Signed and wider than a code, because /FirstChar may lie above it: with a first code of
        // 32, code 65 reads entry 33, while code 31 gives -1 and falls back to m_missing.
        const int64_t index = int64_t{code} - m_first;
        return index >= 0 && index < std::ssize(m_widths) ? m_widths[index] : m_missing;
    }

    // In units of the size, summed as viewers sum them.
    double InSizes(unsigned char code) const { return Advance(code) * 0.001; }
    // Multiplying the result by the font size gives points: "AB" in the sans table is 0.667 +
    // 0.667 = 1.334, so 16.008 points at size 12. Each advance is scaled before it is added, as
    // the order of the operations decides the last bits of the sum.
    double InSizes(std::string_view text) const {
        double sum = 0;
        for (const char c : text) {
            sum += InSizes(static_cast<unsigned char>(c));
        }
        return sum;
    }

private:
    // A view of one of the constant tables above, which live as long as the program. Empty means
    // that the font brought its own widths or is monospaced.
    std::span<const int> m_table;
    bool m_monospaced = false;
    // The code that the first entry of m_widths belongs to.
    int64_t m_first = 0;
    std::vector<double> m_widths;
    double m_missing = 0;
};

// Where the standard encoding has the characters of WinAnsiEncoding that differ in it or lie above ASCII.
constexpr std::array<std::pair<unsigned char, unsigned char>, 44> kStandardCodes = {
    {{0x27, 0xA9}, {0x60, 0xC1}, {0x82, 0xB8}, {0x83, 0xA6}, {0x84, 0xB9}, {0x85, 0xBC}, {0x86, 0xB2}, {0x87, 0xB3},
     {0x88, 0xC3}, {0x89, 0xBD}, {0x8B, 0xAC}, {0x8C, 0xEA}, {0x91, 0x60}, {0x92, 0x27}, {0x93, 0xAA}, {0x94, 0xBA},
     {0x95, 0xB7}, {0x96, 0xB1}, {0x97, 0xD0}, {0x98, 0xC4}, {0x9B, 0xAD}, {0x9C, 0xFA}, {0xA1, 0xA1}, {0xA2, 0xA2},
     {0xA3, 0xA3}, {0xA4, 0xA8}, {0xA5, 0xA5}, {0xA7, 0xA7}, {0xA8, 0xC8}, {0xAA, 0xE3}, {0xAB, 0xAB}, {0xAF, 0xC5},
     {0xB4, 0xC2}, {0xB6, 0xB6}, {0xB7, 0xB4}, {0xB8, 0xCB}, {0xBA, 0xEB}, {0xBB, 0xBB}, {0xBF, 0xBF}, {0xC6, 0xE1},
     {0xD8, 0xE9}, {0xDF, 0xFB}, {0xE6, 0xF1}, {0xF8, 0xF9}}};

// The glyphs of WinAnsiEncoding from ' ', which the differences of a font's encoding name.
constexpr std::array<std::string_view, 256 - kFirstWidth> kWinAnsiNames = {"space",
                                                                           "exclam",
                                                                           "quotedbl",
                                                                           "numbersign",
                                                                           "dollar",
                                                                           "percent",
                                                                           "ampersand",
                                                                           "quotesingle",
                                                                           "parenleft",
                                                                           "parenright",
                                                                           "asterisk",
                                                                           "plus",
                                                                           "comma",
                                                                           "hyphen",
                                                                           "period",
                                                                           "slash",
                                                                           "zero",
                                                                           "one",
                                                                           "two",
                                                                           "three",
                                                                           "four",
                                                                           "five",
                                                                           "six",
                                                                           "seven",
                                                                           "eight",
                                                                           "nine",
                                                                           "colon",
                                                                           "semicolon",
                                                                           "less",
                                                                           "equal",
                                                                           "greater",
                                                                           "question",
                                                                           "at",
                                                                           "A",
                                                                           "B",
                                                                           "C",
                                                                           "D",
                                                                           "E",
                                                                           "F",
                                                                           "G",
                                                                           "H",
                                                                           "I",
                                                                           "J",
                                                                           "K",
                                                                           "L",
                                                                           "M",
                                                                           "N",
                                                                           "O",
                                                                           "P",
                                                                           "Q",
                                                                           "R",
                                                                           "S",
                                                                           "T",
                                                                           "U",
                                                                           "V",
                                                                           "W",
                                                                           "X",
                                                                           "Y",
                                                                           "Z",
                                                                           "bracketleft",
                                                                           "backslash",
                                                                           "bracketright",
                                                                           "asciicircum",
                                                                           "underscore",
                                                                           "grave",
                                                                           "a",
                                                                           "b",
                                                                           "c",
                                                                           "d",
                                                                           "e",
                                                                           "f",
                                                                           "g",
                                                                           "h",
                                                                           "i",
                                                                           "j",
                                                                           "k",
                                                                           "l",
                                                                           "m",
                                                                           "n",
                                                                           "o",
                                                                           "p",
                                                                           "q",
                                                                           "r",
                                                                           "s",
                                                                           "t",
                                                                           "u",
                                                                           "v",
                                                                           "w",
                                                                           "x",
                                                                           "y",
                                                                           "z",
                                                                           "braceleft",
                                                                           "bar",
                                                                           "braceright",
                                                                           "asciitilde",
                                                                           "",
                                                                           "Euro",
                                                                           "",
                                                                           "quotesinglbase",
                                                                           "florin",
                                                                           "quotedblbase",
                                                                           "ellipsis",
                                                                           "dagger",
                                                                           "daggerdbl",
                                                                           "circumflex",
                                                                           "perthousand",
                                                                           "Scaron",
                                                                           "guilsinglleft",
                                                                           "OE",
                                                                           "",
                                                                           "Zcaron",
                                                                           "",
                                                                           "",
                                                                           "quoteleft",
                                                                           "quoteright",
                                                                           "quotedblleft",
                                                                           "quotedblright",
                                                                           "bullet",
                                                                           "endash",
                                                                           "emdash",
                                                                           "tilde",
                                                                           "trademark",
                                                                           "scaron",
                                                                           "guilsinglright",
                                                                           "oe",
                                                                           "",
                                                                           "zcaron",
                                                                           "Ydieresis",
                                                                           "space",
                                                                           "exclamdown",
                                                                           "cent",
                                                                           "sterling",
                                                                           "currency",
                                                                           "yen",
                                                                           "brokenbar",
                                                                           "section",
                                                                           "dieresis",
                                                                           "copyright",
                                                                           "ordfeminine",
                                                                           "guillemotleft",
                                                                           "logicalnot",
                                                                           "hyphen",
                                                                           "registered",
                                                                           "macron",
                                                                           "degree",
                                                                           "plusminus",
                                                                           "twosuperior",
                                                                           "threesuperior",
                                                                           "acute",
                                                                           "mu",
                                                                           "paragraph",
                                                                           "periodcentered",
                                                                           "cedilla",
                                                                           "onesuperior",
                                                                           "ordmasculine",
                                                                           "guillemotright",
                                                                           "onequarter",
                                                                           "onehalf",
                                                                           "threequarters",
                                                                           "questiondown",
                                                                           "Agrave",
                                                                           "Aacute",
                                                                           "Acircumflex",
                                                                           "Atilde",
                                                                           "Adieresis",
                                                                           "Aring",
                                                                           "AE",
                                                                           "Ccedilla",
                                                                           "Egrave",
                                                                           "Eacute",
                                                                           "Ecircumflex",
                                                                           "Edieresis",
                                                                           "Igrave",
                                                                           "Iacute",
                                                                           "Icircumflex",
                                                                           "Idieresis",
                                                                           "Eth",
                                                                           "Ntilde",
                                                                           "Ograve",
                                                                           "Oacute",
                                                                           "Ocircumflex",
                                                                           "Otilde",
                                                                           "Odieresis",
                                                                           "multiply",
                                                                           "Oslash",
                                                                           "Ugrave",
                                                                           "Uacute",
                                                                           "Ucircumflex",
                                                                           "Udieresis",
                                                                           "Yacute",
                                                                           "Thorn",
                                                                           "germandbls",
                                                                           "agrave",
                                                                           "aacute",
                                                                           "acircumflex",
                                                                           "atilde",
                                                                           "adieresis",
                                                                           "aring",
                                                                           "ae",
                                                                           "ccedilla",
                                                                           "egrave",
                                                                           "eacute",
                                                                           "ecircumflex",
                                                                           "edieresis",
                                                                           "igrave",
                                                                           "iacute",
                                                                           "icircumflex",
                                                                           "idieresis",
                                                                           "eth",
                                                                           "ntilde",
                                                                           "ograve",
                                                                           "oacute",
                                                                           "ocircumflex",
                                                                           "otilde",
                                                                           "odieresis",
                                                                           "divide",
                                                                           "oslash",
                                                                           "ugrave",
                                                                           "uacute",
                                                                           "ucircumflex",
                                                                           "udieresis",
                                                                           "yacute",
                                                                           "thorn",
                                                                           "ydieresis"};

// How a simple font's codes stand for characters: its base encoding (the standard one for a Type 1 font without one),
// changed by its differences. A value is measured in WinAnsi codes, which the widths above are counted in, and written
// in the font's own; a character that the font does not encode is left out, as viewers leave it out. Symbolic fonts
// take their bytes as they are.
class FontEncoding {
public:
    // Fills m_codes in three steps: find the base encoding, read the differences into an array by
    // code, then ask for each WinAnsi character which code draws its glyph. The differences are
    // looked up by glyph name, so a character can be found at a code unrelated to its WinAnsi one.
    explicit FontEncoding(Object font) {
        const std::string base = Entry(font, "/BaseFont").isName() ? Entry(font, "/BaseFont").getName() : "";
        if (base.find("Dingbats") != std::string::npos || base.find("Symbol") != std::string::npos) {
            // Each byte maps to itself, so the "3" of a tick reaches ZapfDingbats as 0x33. Going
            // through glyph names would lose it, since these fonts' glyphs are not the ones that
            // kWinAnsiNames lists.
            for (size_t c = 0; c < m_codes.size(); ++c)
                m_codes[c] = static_cast<int16_t>(c);
            return;
        }
        Object encoding = Entry(font, "/Encoding");
        // /Encoding is either the name of an encoding or a dictionary that names its base in
        // /BaseEncoding; both forms lead to one name here.
        Object name = encoding.isDictionary() ? Entry(encoding, "/BaseEncoding") : encoding;
        // The order matters for a Type 1 font: a base that it names as WinAnsi or MacRoman is
        // taken first, and only without one does the subtype make it standard. A TrueType font
        // without a known base ends up as WinAnsi.
        const Kind kind =
            name.isNameAndEquals("/WinAnsiEncoding")    ? Kind::WinAnsi
            : name.isNameAndEquals("/MacRomanEncoding") ? Kind::MacRoman
            : name.isNameAndEquals("/StandardEncoding") || Entry(font, "/Subtype").isNameAndEquals("/Type1")
                ? Kind::Standard
                : Kind::WinAnsi;

        std::array<std::string, 256> differences;  // the glyph that a code stands for in place of the base's
        // Below 0 until the first integer, so that names which stand before any code are passed
        // over instead of being stored.
        int64_t code = -1;
        // An integer sets the code and each name after it takes the next one: [39 /quotesingle 96
        // /grave /a] puts quotesingle at 39, grave at 96 and a at 97. Names that would run past
        // 255 are ignored until another integer brings the code back into range.
        for (Object item : Items(Entry(encoding, "/Differences"))) {
            if (item.isInteger()) {
                code = item.getIntValue();
            } else if (item.isName() && code >= 0 && code < 256) {
                // The name comes with its slash, which the entries of kWinAnsiNames do not have.
                differences[static_cast<size_t>(code++)] = item.getName().substr(1);
            }
        }
        // The transparent comparison lets the lookup below search by string_view without making a
        // string for each glyph.
        std::map<std::string, int16_t, std::less<>> codeOfGlyph;  // the first that stands for it
        // Runs from 255 down to 0 so that a lower code overwrites a higher one: a glyph at both 65
        // and 200 ends up at 65. The condition tests before it decrements, so the unsigned index
        // takes part as 0 without wrapping round inside the body.
        for (size_t at = differences.size(); at-- > 0;) {
            if (!differences[at].empty()) codeOfGlyph[differences[at]] = static_cast<int16_t>(at);
        }
        for (size_t c = 0; c < m_codes.size(); ++c) {
            if (c < kFirstWidth) {
                // Control codes have no glyph names, and the map would otherwise leave them at -1.
                // Characters would then drop CR and LF, and DrawLines would lose the line breaks
                // that the value itself contains.
                m_codes[c] = static_cast<int16_t>(c);  // line breaks among them
                continue;
            }
            const std::string_view glyph = kWinAnsiNames[c - kFirstWidth];
            // WinAnsi has no character at these codes, so they keep -1.
            if (glyph.empty()) continue;
            // Differences are asked first: with [1 /A] the letter A is written as code 1, even
            // though the base encoding has it at 65 too.
            if (const auto found = codeOfGlyph.find(glyph); found != codeOfGlyph.end()) {
                m_codes[c] = found->second;
            } else if (const std::optional<unsigned char> from = BaseCode(kind, static_cast<unsigned char>(c));
                       from && differences[*from].empty()) {
                // The base's code counts only if no difference took it over. With [65 /B], B is
                // written as 65 and A, whose base code 65 now draws a B, stays at -1 and is left
                // out instead of being shown as the wrong letter.
                m_codes[c] = *from;
            }
        }
    }

    // The characters of a UTF-8 value that the font has, in WinAnsi codes.
    std::string Characters(const std::string& utf8) const {
        // qpdf puts kUnknown in place of each character that WinAnsi lacks, which leaves one byte
        // for one character. The next step removes those marks together with the characters that
        // this font cannot draw, so "A→B" becomes "AB".
        std::string characters = QUtil::utf8_to_win_ansi(utf8, kUnknown);
        // The cast to unsigned char is needed because char may be signed: 0xE9 would otherwise
        // index before the start of the array.
        std::erase_if(characters, [&](char c) { return c == kUnknown || m_codes[static_cast<unsigned char>(c)] < 0; });
        return characters;
    }

    // Those characters in the font's codes.
    std::string Codes(const std::string& characters) const {
        // Text from Characters has a code for each byte, so here the result is as long as the
        // input. The test for -1 covers other input, whose unmapped bytes would turn into code
        // 255.
        std::string codes;
        for (const char c : characters) {
            if (const int16_t code = m_codes[static_cast<unsigned char>(c)]; code >= 0)
                codes += static_cast<char>(code);
        }
        return codes;
    }

private:
    enum class Kind { WinAnsi, MacRoman, Standard };
    // NUL can serve as the mark because it stands for nothing that is drawn; a NUL in the value
    // itself is dropped along with the marks.
    static constexpr char kUnknown = '\0';

    // The code that a base encoding has for a WinAnsi character, or nothing if it lacks the
    // character. The differences are not considered here; the constructor weighs them against the
    // result.
    static std::optional<unsigned char> BaseCode(Kind kind, unsigned char character) {
        switch (kind) {
        case Kind::WinAnsi: return character;
        case Kind::MacRoman: {
            // Goes through UTF-8, as qpdf converts from there to each encoding: é is 0xE9 in
            // WinAnsi, C3 A9 in UTF-8 and 0x8E in MacRoman.
            const std::string mac = QUtil::utf8_to_mac_roman(
                QUtil::win_ansi_to_utf8(std::string(1, static_cast<char>(character))), kUnknown);
            if (mac.size() != 1 || mac[0] == kUnknown) return std::nullopt;
            return static_cast<unsigned char>(mac[0]);
        }
        case Kind::Standard: {
            // The table has to be asked before the ASCII range, because two ASCII characters have
            // moved: the straight quote 0x27 is 0xA9 in the standard encoding, where 0x27 itself
            // is the curly quote that WinAnsi has at 0x92. The other characters from ' ' to '~'
            // agree in both.
            const auto found =
                std::ranges::find(kStandardCodes, character, &std::pair<unsigned char, unsigned char>::first);
            if (found != kStandardCodes.end()) return found->second;
            if (character >= ' ' && character <= '~') return character;
            // Characters above ASCII that are not in the table, such as é, have no code in the
            // standard encoding. They can still be drawn if the font's differences name their
            // glyph.
            return std::nullopt;
        }
        }
        return std::nullopt;
    }

    // By WinAnsi code, the font's code from 0 to 255, or -1 for a character that it does not have.
    // The type is wider than a byte so that -1 stays apart from code 255, and the array starts out
    // filled with -1 so that the constructor only sets what it finds.
    std::array<int16_t, 256> m_codes = [] {
        std::array<int16_t, 256> none;
        none.fill(-1);
        return none;
    }();
};

// The operators of /DA, with the size of its font, the last Tf's, apart.
struct DefaultAppearance {
    // The words of the string between blanks, in their order: "/Helv 12 Tf 0 g" gives five, with
    // sizeAt at 1, the font's name just before it and Tf just after.
    std::vector<std::string> tokens;
    // A size has a name before it and so cannot stand at 0, which leaves that index free to mean
    // that there is none.
    size_t sizeAt = 0;  // 0: no font
    std::string FontName() const { return sizeAt ? tokens[sizeAt - 1].substr(1) : ""; }
    // A size of 0 asks the text methods for an automatic one. It also results from a word that is
    // not a number, since from_chars then leaves the variable alone, and from "inf" or "nan",
    // which from_chars does accept and the finite test turns back into 0.
    double Size() const {
        double size = 0;
        if (sizeAt) std::from_chars(tokens[sizeAt].data(), tokens[sizeAt].data() + tokens[sizeAt].size(), size);
        return std::isfinite(size) ? size : 0;
    }

    explicit DefaultAppearance(const std::string& text) {
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            tokens.push_back(word);
        }
        // Starts at 2 because Tf needs two operands before it, and does not stop at a match, so
        // that the last Tf decides. A name that is only a slash does not count, as it could not be
        // looked up in the resources.
        for (size_t i = 2; i < tokens.size(); ++i) {
            if (tokens[i] == "Tf" && tokens[i - 2].starts_with('/') && tokens[i - 2].size() > 1) sizeAt = i - 1;
        }
    }

    // Puts the string together again with the size that was worked out: "/Helv 0 Tf 0 g" at 9
    // points becomes "/Helv 9 Tf 0 g ". Colours and other operators pass through unchanged.
    std::string WithSize(double size) const {
        std::string result;
        for (size_t i = 0; i < tokens.size(); ++i) {
            // The second half of the condition keeps the first word from being replaced when there
            // is no font and sizeAt is 0.
            result += (i == sizeAt && sizeAt ? Number(size) : tokens[i]) + ' ';
        }
        return result;
    }
};

// An /MK colour: none, grey, RGB or CMYK by the number of its items.
std::string Colour(Object colour, bool fill) {
    // [1 0 0] gives "1 0 0 rg" as a fill and "1 0 0 RG" as a stroke. The empty string stands for
    // no colour, and callers test for it to decide whether to paint at all.
    const std::vector<Object> items = Items(colour);
    std::string values;
    for (Object item : items) {
        // A single item that is not a number makes the whole colour count as none, as operators
        // with a missing operand would be invalid.
        if (!item.isNumber()) return "";
        values += Number(item.getNumericValue()) + ' ';
    }
    switch (items.size()) {
    case 1: return values + (fill ? "g\n" : "G\n");
    case 3: return values + (fill ? "rg\n" : "RG\n");
    case 4: return values + (fill ? "k\n" : "K\n");
    default: return "";
    }
}

// /BS gives the border's width and style; /Border, of annotations before it, its width alone.
struct Border {
    // Stays 0 without /BS and /Border, and then no border is drawn and the text keeps only its
    // padding from the sides.
    double width = 0;
    // Kept with its slash, as names come from getName, so the comparisons in BoxOf include the
    // slash too.
    std::string style = "/S";
    Object dashes;

    explicit Border(Object widget) {
        if (Object bs = Entry(widget, "/BS"); bs.isDictionary()) {
            Object w = Entry(bs, "/W");
            width = w.isNumber() ? w.getNumericValue() : kDefaultBorder;
            if (Entry(bs, "/S").isName()) style = Entry(bs, "/S").getName();
            dashes = Entry(bs, "/D");
        } else if (Object array = Entry(widget, "/Border"); array.isArray() && array.getArrayNItems() >= 3) {
            Object w = array.getArrayItem(2);
            width = w.isNumber() ? w.getNumericValue() : 0;
        }
        // A negative width would push the text out of the box and widen the clip beyond it, as
        // both are worked out by subtracting the width from the box.
        width = std::max(width, 0.0);
    }
};

// The background, then the border in the colour of /BC (or /BG), and the text clipped to within it.
std::string BoxOf(Object characteristics, Border border, double width, double height) {
    std::string drawn;
    // Painted first, as the border and the text have to lie on top of it.
    if (std::string fill = Colour(Entry(characteristics, "/BG"), true); !fill.empty()) {
        drawn += fill + "0 0 " + Number(width) + ' ' + Number(height) + " re f\n";
    }
    Object colour = Entry(characteristics, "/BC");
    if (Colour(colour, false).empty()) colour = Entry(characteristics, "/BG");
    const double w = border.width;
    // Without a visible border the function ends before the clip is set, and the text is then
    // bounded only by the stream's /BBox.
    if (w <= 0 || Colour(colour, false).empty()) return drawn;

    // Moves a colour halfway to white or to black: grey 0.6 becomes 0.8 or 0.3. In CMYK larger
    // numbers mean more ink, so the two formulas change places and black ink of 1 lightens to 0.5.
    // The items are known to be numbers, since Colour returned operators for them above.
    const auto shade = [&](bool lighter) {
        std::vector<Object> items = Items(colour);
        const bool cmyk = items.size() == 4;
        for (Object& item : items) {
            const double value = item.getNumericValue();
            // Only the handle in the local list is replaced; the colour array in the document
            // keeps its items.
            item = Object::newReal(lighter != cmyk ? 0.5 * value + 0.5 : 0.5 * value, 5);
        }
        return Colour(Object::newArray(items), true);
    };
    // A bevelled border is lit from the upper left and an inset one is the same with the shades
    // exchanged, so both share the two shapes and differ only in the argument to shade.
    if (border.style == "/B" || border.style == "/I") {
        const std::string x = Number(width), y = Number(height), in = Number(w);
        // The left and top edges as one shape with mitred ends. For a box of 100 by 20 with a
        // border of 1 it runs through 0 0, 0 20, 100 20, 99 19, 1 19 and 1 1.
        drawn += shade(border.style == "/B") + "0 0 m 0 " + y + " l " + x + ' ' + y + " l " + Number(width - w) + ' ' +
                 Number(height - w) + " l " + in + ' ' + Number(height - w) + " l " + in + ' ' + in + " l f\n";
        // The bottom and right edges, which meet the first shape along the diagonals at the lower
        // left and upper right corners.
        drawn += shade(border.style != "/B") + "0 0 m " + x + " 0 l " + x + ' ' + y + " l " + Number(width - w) + ' ' +
                 Number(height - w) + " l " + Number(width - w) + ' ' + in + " l " + in + ' ' + in + " l f\n";
    } else if (border.style == "/U") {
        drawn += Number(w) + " w\n" + Colour(colour, false) + "0 0 m " + Number(width) + " 0 l s\n";
    } else {
        if (border.style == "/D") {
            std::string dashes = "[";
            // Without an array in /D a dash of 3 is used, the default of the standard, which means
            // 3 points on and 3 off. Items that are not numbers are left out of the pattern.
            for (Object dash : border.dashes.isArray() ? Items(border.dashes) : Items(Object::newInteger(3))) {
                if (dash.isNumber()) dashes += ' ' + Number(dash.getNumericValue());
            }
            drawn += dashes + "] 0 d\n";
        }
        // A stroke spreads half its width to each side of its path, so the rectangle is moved in
        // by that half. With a width of 2 in a box of 100 by 20 it is "1 1 98 18 re", and the
        // stroke covers the outer 2 points exactly. Styles that are not known are drawn as solid
        // here too.
        drawn += Number(w) + " w\n" + Colour(colour, false) + Number(w / 2) + ' ' + Number(w / 2) + ' ' +
                 Number(width - w) + ' ' + Number(height - w) + " re s\n";
    }
    // No q surrounds this, so the clip holds for the rest of the stream and keeps text that is too
    // long off the border.
    return drawn + Number(w) + ' ' + Number(w) + ' ' + Number(width - 2 * w) + ' ' + Number(height - 2 * w) +
           " re W n\n";
}

constexpr double kBezierCircle = 0.55228475;  // of the radius, for the control points of a quarter circle

std::string Circle(double cx, double cy, double r, const char* paint) {
    // With a centre at 10 10 and a radius of 10, the first quarter goes from 20 10 by the control
    // points 20 15.52 and 15.52 20 to 10 20. The other three follow counterclockwise and end where
    // the path began. `paint` is the operator that ends the path, such as "s" to close and stroke
    // it or "f" to fill it.
    const double k = kBezierCircle * r;
    const auto point = [](double x, double y) { return Number(x) + ' ' + Number(y) + ' '; };
    return point(cx + r, cy) + "m\n" + point(cx + r, cy + k) + point(cx + k, cy + r) + point(cx, cy + r) + "c\n" +
           point(cx - k, cy + r) + point(cx - r, cy + k) + point(cx - r, cy) + "c\n" + point(cx - r, cy - k) +
           point(cx - k, cy - r) + point(cx, cy - r) + "c\n" + point(cx + k, cy - r) + point(cx + r, cy - k) +
           point(cx + r, cy) + "c\n" + paint + "\n";
}

// The font that /DA names: from the field's own resources, then the form's, else a standard one under that name.
Object FontNamed(QPDF& document, QPDFFormFieldObjectHelper& field, const std::string& name, const char* standard) {
    // The first dictionary found under the name wins, so a field's own resources can override
    // those of the form.
    for (Object resources : {Entry(field.getObjectHandle(), "/DR"), field.getDefaultResources()}) {
        if (Object font = Entry(Entry(resources, "/Font"), "/" + name); font.isDictionary()) return font;
    }
    // ZapfDingbats has an encoding of its own, and WinAnsi's glyph names would not fit its glyphs.
    const std::string encoding = std::string_view(standard) == "ZapfDingbats" ? "" : "/Encoding /WinAnsiEncoding";
    // Used only when neither resources have the font. The new object is referred to by the
    // appearance alone and is not entered in /DR. As it has no /Widths, FontWidths measures it by
    // the tables above.
    return document.makeIndirectObject(
        Object::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(standard) + ' ' + encoding + " >>"));
}

enum Quadding { kLeft = 0, kCentred = 1, kRight = 2 };

// Where a line of `used` points starts in a box of `width` whose text keeps `inset` from its sides.
double Indent(Quadding quadding, double used, double width, double inset) {
    // For a line of 40 in a box of 100 with an inset of 3, the start is 3 on the left, 30 centred
    // and 57 on the right. A centred line does not look at the inset, and one that is wider than
    // the box starts below 0 and runs over both sides equally.
    switch (quadding) {
    case kCentred: return (width - used) / 2;
    case kRight: return width - inset - used;
    default: return inset;
    }
}

// What one appearance of a widget draws, in its box.
class Appearance {
public:
    // Keeps a reference to the field, which therefore has to outlive the object. A new object is
    // made for each appearance, as its operators and resources only ever accumulate.
    Appearance(QPDFFormFieldObjectHelper& field, QPDFAnnotationObjectHelper& widget)
        : m_field(field), m_widget(widget.getObjectHandle()), m_border(m_widget) {
        const QPDFObjectHandle::Rectangle rect = widget.getRect();
        // The corners of a rectangle may be given in either order, so the differences can be
        // negative.
        m_width = std::abs(rect.urx - rect.llx);
        m_height = std::abs(rect.ury - rect.lly);
        Object turn = Entry(Entry(m_widget, "/MK"), "/R");
        m_turn = turn.isInteger() ? turn.getIntValue() : 0;
    }

    double Width() const { return m_width; }
    double Height() const { return m_height; }
    Object Characteristics() { return Entry(m_widget, "/MK"); }

    // Belongs before the text: the background would cover what is already drawn, and the clip
    // works only on what follows it.
    void DrawBox() { m_drawn += BoxOf(Characteristics(), m_border, m_width, m_height); }

    // A radio button without a caption has a round border.
    void DrawRoundBox() {
        // The background still fills the whole rectangle, and only the border is round. The
        // border's style plays no part here, and no clip is set.
        Object characteristics = Characteristics();
        if (std::string fill = Colour(Entry(characteristics, "/BG"), true); !fill.empty()) {
            m_drawn += fill + "0 0 " + Number(m_width) + ' ' + Number(m_height) + " re f\n";
        }
        Object colour = Entry(characteristics, "/BC");
        if (Colour(colour, false).empty()) colour = Entry(characteristics, "/BG");
        if (m_border.width <= 0 || Colour(colour, false).empty()) return;
        // The radius is reduced by half the line's width for the same reason as in the square
        // border: in a box of 20 by 20 with a border of 2 it is 9, and the stroke covers 8 to 10.
        m_drawn += Number(m_border.width) + " w\n" + Colour(colour, false) +
                   Circle(m_width / 2, m_height / 2, Radius() - m_border.width / 2, "s");
    }

    double Radius() const { return std::min(m_width, m_height) / 2; }
    void Draw(const std::string& operators) { m_drawn += operators; }

    // One line of text in the font of /DA, or in its size and colour but ZapfDingbats.
    void DrawLine(const std::string& value, Quadding quadding, bool dingbats) {
        // Has to come first, because it sets the encoding and the widths that the lines below use.
        // If it finds no font, the method leaves before TurnText has opened anything, and the
        // appearance keeps only its box.
        std::optional<DefaultAppearance> appearance = FontOf(dingbats);
        if (!appearance) return;
        const std::string text = m_encoding->Characters(value);
        const auto [width, height] = TurnText();
        const double unscaled = WidthOf(text);
        double size = appearance->Size();
        if (size == 0) {
            size = height - 2 * m_border.width;
            // Empty text has no width to fit and would divide by 0, so the height alone decides
            // then.
            if (unscaled > 0) size = std::min(size, (width - 2 * kPadding - 2 * m_border.width) / unscaled);
            size = std::floor(size);
        }
        const double x = Indent(quadding, unscaled * size, width, m_border.width + kPadding);
        // Places the baseline below the middle so that capitals look centred: at size 9 in a
        // height of 20 it is 10 - 3.6 = 6.4.
        const double y = height / 2 - kBaselineDrop * size;
        // The Q and EMC at the end close the q and BMC that TurnText wrote, so the two have to
        // stay paired.
        m_drawn += "BT\n" + appearance->WithSize(size) + "\n" + Number(x) + ' ' + Number(y) + " Td\n" + Shown(text) +
                   "ET\nQ\nEMC\n";
    }

    // A character in each of `cells` cells across the box, from the first, the middle or the last.
    void DrawCells(const std::string& value, Quadding quadding, int64_t cells) {
        std::optional<DefaultAppearance> appearance = FontOf(false);
        if (!appearance) return;
        const std::string text = m_encoding->Characters(value);
        const auto [width, height] = TurnText();
        // Callers have to pass at least one cell, which DrawValue checks before it comes here.
        const double cell = (width - 2 * m_border.width) / static_cast<double>(cells);
        double size = appearance->Size();
        if (size == 0) size = std::floor(std::min(height - 2 * m_border.width, cell));
        // Characters beyond the last cell are cut off, which also keeps the number of empty cells
        // from going below 0.
        const std::string_view shown = std::string_view(text).substr(0, static_cast<size_t>(cells));
        const double empty = static_cast<double>(cells - std::ssize(shown));
        // Two characters in six cells leave four empty, so they start after two cells when centred
        // and after four on the right.
        const double x = m_border.width + (quadding == kCentred ? empty / 2 * cell
                                           : quadding == kRight ? empty * cell
                                                                : 0);
        m_drawn += "BT\n" + appearance->WithSize(size) + "\n" + Number(x) + ' ' +
                   Number(height / 2 - kBaselineDrop * size) + " Td\n";
        // Td moves from the start of the line before it, not from the end of the text shown, so
        // each step is the difference of two starts plus one cell. Beginning with a whole cell
        // cancels that cell for the first character. With cells of 20 and starts of 6 and 7, the
        // steps are 6 and then 7 - 6 + 20 = 21, which leads to 27, 7 into the second cell.
        double previous = cell;
        for (const char c : shown) {
            // Centres the character in its cell by its own width; one wider than the cell begins
            // before it.
            const double start = (cell - WidthOf(std::string(1, c)) * size) / 2;
            m_drawn += Number(start - previous + cell) + " 0 Td\n" + Shown(std::string(1, c));
            previous = start;
        }
        m_drawn += "ET\nQ\nEMC\n";
    }

    // Lines broken where the text breaks them and between words where they would run past the box, from 3 points
    // below its top, a size apart. The automatic size is the largest to 20 whose lines end the size's third above
    // the bottom.
    void DrawLines(const std::string& value, Quadding quadding) {
        std::optional<DefaultAppearance> appearance = FontOf(false);
        if (!appearance) return;
        const std::string text = m_encoding->Characters(value);
        const auto [width, height] = TurnText();
        const double top = height - kMultilineTop;
        double size = appearance->Size();
        if (size == 0) {
            // Border and padding are taken off both sides. Wrapped counts in units of the size, so
            // the room is divided by each size that is tried.
            const double room = width - 2 * m_border.width - 2 * kPadding;
            // The text is wrapped anew at each size, since a smaller one fits more words on a
            // line. In a box 40 high the lines start from 37; for two lines, 16 leaves 5 where
            // 5.28 is needed, and 15 leaves 7 where 4.95 is enough, so 15 is taken. If nothing
            // fits, the loop ends at 1 and the text runs out at the bottom.
            for (size = kLargestMultilineSize; size > 1; --size) {
                const double lines = static_cast<double>(Wrapped(text, room / size).size());
                if (top - lines * size >= kDescentRoom * size) break;
            }
        }
        // This moves only to the top of the first line. Each line then goes down by one size
        // before it is shown, so the first baseline lies a whole size below that top.
        m_drawn += "BT\n" + appearance->WithSize(size) + "\n0 " + Number(top) + " Td\n";
        double previous = 0;
        for (const std::string& line : Wrapped(text, width / size)) {
            const double x = Indent(quadding, WidthOf(line) * size, width, m_border.width + kPadding);
            // The horizontal part of Td is also relative to the line before: indents of 10 and
            // then 3 are written as 10 and -7.
            m_drawn += Number(x - previous) + ' ' + Number(-size) + " Td\n" + Shown(line);
            previous = x;
        }
        m_drawn += "ET\nQ\nEMC\n";
    }

    // A list box's choices from the first shown, a line apart, the chosen white on black.
    void DrawChoices(std::vector<std::pair<std::string, bool>> choices, size_t first, Quadding quadding) {
        std::optional<DefaultAppearance> appearance = FontOf(false);
        if (!appearance) return;
        // The list was passed by value, so it can be converted in place. All choices are
        // converted, not just those from `first`, because the widest of them sets the automatic
        // size.
        for (auto& [shown, chosen] : choices) {
            shown = m_encoding->Characters(shown);
        }
        double size = appearance->Size();
        if (size == 0) {
            // The widest choice of the whole list decides, so the size stays the same whichever
            // choice is the first shown.
            double widest = 0;
            for (const auto& [shown, chosen] : choices) {
                widest = std::max(widest, WidthOf(shown));
            }
            size = m_height - 2 * m_border.width;
            if (widest > 0) size = std::min(size, (m_width - 2 * kPadding - 2 * m_border.width) / widest);
            size = std::floor(size);
        }
        // A baseline that lies 1.1 sizes below the top leaves room for the first line's ascent. At
        // size 10 in a height of 50 the baselines are 39, 28 and 17.
        double y = m_height - kListLeading * size;
        // Starting past the last choice draws nothing. Lines that go below the box are still
        // written, and the clip or the /BBox hides them.
        for (size_t i = first; i < choices.size(); ++i, y -= kListLeading * size) {
            const auto& [shown, chosen] = choices[i];
            m_drawn += "q\n";
            if (chosen) {
                // At size 10 with the baseline at 39 the bar reaches from 37 to 48, and the next
                // one from 26 to 37, so that neighbouring chosen lines form one block without a
                // gap.
                m_drawn += "0 g\n" + Number(m_border.width) + ' ' + Number(y - kListDescent * size) + ' ' +
                           Number(m_width - 2 * m_border.width) + ' ' + Number(kListLeading * size) + " re f\n";
            }
            const double x = Indent(quadding, WidthOf(shown) * size, m_width, m_border.width + kPadding);
            // White is set after the operators of /DA, as their colour would otherwise win. The q
            // and Q around each line keep it from reaching the next one.
            m_drawn += "BT\n" + appearance->WithSize(size) + "\n" + Number(x) + ' ' + Number(y) + " Td\n" +
                       (chosen ? "1 g\n" : "") + Shown(shown) + "ET\nQ\n";
        }
    }

    // Belongs at the end, since operators that are added to m_drawn afterwards do not reach a
    // stream already made.
    Object Stream() {
        Object stream = Object::newStream(&m_widget.getQPDF(), m_drawn);
        stream.replaceDict(
            Object::newDictionary({{"/Type", Object::newName("/XObject")},
                                   {"/Subtype", Object::newName("/Form")},
                                   {"/BBox", Object::newArray(QPDFObjectHandle::Rectangle(0, 0, m_width, m_height))},
                                   {"/Resources", m_resources}}));
        return stream;
    }

private:
    // Puts the font of /DA, the field's or else the form's, into the resources; none without one.
    std::optional<DefaultAppearance> FontOf(bool dingbats) {
        // Besides filling the resources, this sets m_widths and m_encoding, so it has to run
        // before WidthOf, Shown or Wrapped, which use both without a test.
        DefaultAppearance appearance(m_field.getDefaultAppearance());
        // The form's /DA is also used when the field has one that names no font. It then replaces
        // the field's string as a whole, colour included.
        if (!appearance.sizeAt) {
            Object form = Entry(m_widget.getQPDF().getRoot(), "/AcroForm");
            if (Object own = Entry(form, "/DA"); own.isString()) appearance = DefaultAppearance(own.getUTF8Value());
        }
        if (!appearance.sizeAt) return std::nullopt;
        // Renamed before the name is read below, so that the Tf operator and the entry in the
        // resources agree. Size and colour stay those of /DA.
        if (dingbats) appearance.tokens[appearance.sizeAt - 1] = "/ZaDb";
        const std::string name = appearance.FontName();
        const Object font = FontNamed(m_widget.getQPDF(), m_field, name, dingbats ? "ZapfDingbats" : "Helvetica");
        // The dictionary is replaced, not added to, so an appearance can have one font. This
        // suffices because the callers draw text at most once into each appearance.
        m_resources.replaceKey("/Font", Object::newDictionary({{"/" + name, font}}));
        m_widths.emplace(font);
        m_encoding.emplace(font);
        return appearance;
    }

    // In units of the size: a font's own widths are of its codes, the standard fonts' of WinAnsi's.
    double WidthOf(const std::string& characters) const {
        // With differences of [1 /A] and widths from code 1, the letter A has to be looked up at 1
        // and not at 65. The standard tables are ordered by WinAnsi, so for them the text goes in
        // unconverted.
        return m_widths->InSizes(m_widths->OfCodes() ? m_encoding->Codes(characters) : characters);
    }

    std::string Shown(const std::string& characters) const {
        // unparse writes a complete PDF string and escapes what needs it, so a parenthesis in the
        // value does not end the string early.
        return Object::newString(m_encoding->Codes(characters)).unparse() + " Tj\n";
    }

    // Each line's text; a word longer than `limit` (in units of the size) is broken where it runs past.
    std::vector<std::string> Wrapped(const std::string& text, double limit) const {
        // Empty text gives no lines at all. A break ends a line instead of beginning one, so "a\n"
        // is one line, while "a\n\nb" is three with an empty one in the middle.
        std::vector<std::string> lines;
        size_t i = 0;
        while (i < text.size()) {
            std::string line;
            // wordEnd is 0 as long as the line has no place to break, which is also the case after
            // blanks at its very start.
            size_t wordEnd = 0, nextWord = 0;  // in the line and in the text, after the last blank
            double used = 0;
            bool overfull = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '\r' || c == '\n') {
                    // CR followed by LF is one break; counting both would put an empty line after
                    // each line of such a value.
                    if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
                    break;
                }
                const size_t before = line.size();
                line += c;
                // Only the first blank of a run sets the end of the word, while nextWord moves on
                // with each one. A line cut here therefore has no trailing blanks, and the next
                // one begins at a word.
                if (c == ' ' && (before == 0 || line[before - 1] != ' ')) wordEnd = before;
                if (c == ' ') nextWord = i;
                used += WidthOf(std::string(1, c));
                // With advances of 0.6 and a limit of 3.1, "one two" runs over at its w. The line
                // is cut back to "one", and reading resumes at index 4, so that "two" becomes the
                // next line.
                if (used > limit) {
                    if (wordEnd > 0) {
                        i = nextWord;
                        line.resize(wordEnd);
                    } else if (before > 0) {
                        --i;
                        line.resize(before);
                    }
                    overfull = true;
                    break;
                }
            }
            // A line that was broken for its width swallows the blanks after it and one break of
            // the text that follows directly. Otherwise a line that just fills the box before its
            // own break would be followed by an empty one.
            if (overfull) {
                while (i < text.size() && text[i] == ' ') {
                    ++i;
                }
                if (i < text.size() && text[i] == '\r') ++i;
                if (i < text.size() && text[i] == '\n') ++i;
            }
            lines.push_back(std::move(line));
        }
        return lines;
    }

    // Turns the text by the quarter turns of /MK /R within the box, which it then sees across and up; opens the text's
    // marked content.
    std::pair<double, double> TurnText() {
        // Each caller has to close these after its text with Q and EMC.
        m_drawn += "/Tx BMC\nq\n";
        // Returns the width and height as the turned text sees them. For 90 the matrix takes x y
        // to W - y, x: the text starts at the lower right corner and runs up, so a box of 20 by
        // 100 is 100 wide and 20 high to it. For 270 it starts at the upper left and runs down.
        // Values other than the three quarter turns leave the text upright.
        switch (m_turn) {
        case 90: m_drawn += "0 1 -1 0 " + Number(m_width) + " 0 cm\n"; return {m_height, m_width};
        case 180:
            m_drawn += "-1 0 0 -1 " + Number(m_width) + ' ' + Number(m_height) + " cm\n";
            return {m_width, m_height};
        case 270: m_drawn += "0 -1 1 0 0 " + Number(m_height) + " cm\n"; return {m_height, m_width};
        default: return {m_width, m_height};
        }
    }

    QPDFFormFieldObjectHelper& m_field;
    Object m_widget;
    // Declared after m_widget, because members are initialized in this order and the border is
    // read from the widget.
    Border m_border;
    double m_width = 0;
    double m_height = 0;
    int64_t m_turn = 0;
    // The content operators so far, in the order in which they are painted.
    std::string m_drawn;
    Object m_resources = Object::newDictionary();
    // Empty until FontOf has found a font, as is m_encoding.
    std::optional<FontWidths> m_widths;
    std::optional<FontEncoding> m_encoding;
};

Quadding QuaddingOf(QPDFFormFieldObjectHelper& field) {
    const int quadding = field.getQuadding();
    // Values other than 1 and 2, which include the default of 0, count as left.
    return quadding == kCentred || quadding == kRight ? static_cast<Quadding>(quadding) : kLeft;
}

// A choice field's options as they are shown, each with whether it is chosen: by the indices of /I, else by /V, which
// names an option by its export value where it has one.
std::vector<std::pair<std::string, bool>> ChoicesOf(QPDFFormFieldObjectHelper& field) {
    std::vector<std::pair<std::string, bool>> choices;
    // Runs parallel to `choices`, so that a match by export value leads to the option at the same
    // index.
    std::vector<std::string> exported;
    for (Object option : Items(field.getInheritableFieldValue("/Opt"))) {
        // An option is either one string, which serves as both, or a pair of the export value and
        // the text that is shown.
        Object name = option.isArray() ? option.getArrayItem(1) : option;
        Object value = option.isArray() ? option.getArrayItem(0) : option;
        // An option that is not a string is kept as an empty one, as the indices of /I count all
        // options.
        choices.emplace_back(name.isString() ? name.getUTF8Value() : "", false);
        exported.push_back(value.isString() ? value.getUTF8Value() : "");
    }
    if (Object indices = field.getInheritableFieldValue("/I"); indices.isArray()) {
        for (Object index : indices.aitems()) {
            // Indices outside the list are passed over.
            if (index.isInteger() && index.getIntValue() >= 0 && index.getIntValue() < std::ssize(choices)) {
                choices[static_cast<size_t>(index.getIntValue())].second = true;
            }
        }
        // An /I that is an array settles the matter even if it is empty: then nothing is chosen
        // and /V is not read.
        return choices;
    }
    for (Object value : Items(field.getInheritableFieldValue("/V"))) {
        if (!value.isString()) continue;
        // For options [(1) (One)] and [(2) (Two)], a /V of (2) marks "Two". If several options
        // share an export value, only the first of them is marked.
        const auto found = std::ranges::find(exported, value.getUTF8Value());
        if (found != exported.end()) choices[static_cast<size_t>(found - exported.begin())].second = true;
    }
    return choices;
}

// A combo box shows its first chosen option, or the value that its user typed where it takes one.
std::optional<std::string> ShownChoice(QPDFFormFieldObjectHelper& field) {
    const std::vector<std::pair<std::string, bool>> choices = ChoicesOf(field);
    // First in the order of the options, not in that of /I or /V.
    const auto chosen = std::ranges::find_if(choices, [](const auto& choice) { return choice.second; });
    if (chosen != choices.end()) return chosen->first;
    Object value = field.getInheritableFieldValue("/V");
    // A value that matches no option is shown only if the field allows typing; otherwise the box
    // stays empty.
    if ((field.getFlags() & kEditFlag) != 0 && value.isString()) {
        return value.getUTF8Value();
    }
    return std::nullopt;
}

void DrawChoice(QPDFFormFieldObjectHelper& field, QPDFAnnotationObjectHelper& widget) {
    Appearance appearance(field, widget);
    appearance.DrawBox();
    if ((field.getFlags() & kComboFlag) == 0) {
        Object top = field.getInheritableFieldValue("/TI");
        appearance.DrawChoices(ChoicesOf(field),
                               top.isInteger() ? static_cast<size_t>(std::max<int64_t>(top.getIntValue(), 0)) : 0,
                               QuaddingOf(field));
    } else if (std::optional<std::string> shown = ShownChoice(field)) {
        appearance.DrawLine(*shown, QuaddingOf(field), false);
    }
    // Replaces all of /AP, so earlier rollover and down appearances, which would show the old
    // value, go with it.
    widget.getObjectHandle().replaceKey("/AP", Object::newDictionary({{"/N", appearance.Stream()}}));
}

void DrawValue(QPDFFormFieldObjectHelper& field, QPDFAnnotationObjectHelper& widget) {
    std::string value = field.getValueAsString();
    // Done before anything is drawn, so the stream holds asterisks only and not the password.
    // Counting code points gives one for each character, however many bytes it takes in UTF-8.
    if ((field.getFlags() & kPasswordFlag) != 0) value = std::string(CodePoints(value), '*');
    Appearance appearance(field, widget);
    appearance.DrawBox();
    Object cells = field.getInheritableFieldValue("/MaxLen");
    // Several lines come before cells, so a field with both flags is drawn as lines. Cells also
    // need a positive /MaxLen, which says how many there are; without it the value is drawn as an
    // ordinary line.
    if ((field.getFlags() & kMultilineFlag) != 0) {
        appearance.DrawLines(value, QuaddingOf(field));
    } else if ((field.getFlags() & kCombFlag) != 0 && cells.isInteger() && cells.getIntValue() > 0) {
        appearance.DrawCells(value, QuaddingOf(field), cells.getIntValue());
    } else {
        appearance.DrawLine(value, QuaddingOf(field), false);
    }
    widget.getObjectHandle().replaceKey("/AP", Object::newDictionary({{"/N", appearance.Stream()}}));
}

// Check boxes and radio buttons draw the caption of /MK in ZapfDingbats in each state but Off; a check box without
// one draws a tick, a radio button a dot in the colour of its border. A push button draws its caption.
void DrawButton(QPDFFormFieldObjectHelper& field, QPDFAnnotationObjectHelper& widget) {
    Object caption = Entry(Entry(widget.getObjectHandle(), "/MK"), "/CA");
    const bool hasCaption = caption.isString();
    // Builds a complete appearance for one state from a fresh Appearance, so that nothing drawn
    // for one state carries over to the next.
    const auto drawState = [&](bool on) {
        Appearance appearance(field, widget);
        const bool round = field.isRadioButton() && !hasCaption;
        round ? appearance.DrawRoundBox() : appearance.DrawBox();
        if (field.isPushbutton()) {
            // A push button's caption is ordinary text in the font of /DA, so it is decoded as
            // text.
            if (hasCaption) appearance.DrawLine(caption.getUTF8Value(), kCentred, false);
        } else if (on && (hasCaption || field.isCheckbox())) {
            // Here the caption's bytes are codes of ZapfDingbats, so they are taken raw instead of
            // being decoded as text.
            appearance.DrawLine(hasCaption ? caption.getStringValue() : "3", kCentred, true);
        } else if (on) {
            // Without a usable /BC the dot is left out. In a box of 20 by 20 its radius is 0.4 *
            // 10 = 4.
            const std::string colour = Colour(Entry(appearance.Characteristics(), "/BC"), true);
            if (!colour.empty()) {
                appearance.Draw(
                    colour + Circle(appearance.Width() / 2, appearance.Height() / 2, 0.4 * appearance.Radius(), "f"));
            }
        }
        return appearance.Stream();
    };

    if (field.isPushbutton()) {
        // A push button has no states, so /N is the stream itself and not a dictionary of streams.
        widget.getObjectHandle().replaceKey("/AP", Object::newDictionary({{"/N", drawState(true)}}));
        return;
    }
    Object states = Entry(widget.getAppearanceDictionary(), "/N");
    // Leaving here keeps the widget's /AP as it was.
    if (!states.isDictionary()) return;  // which alone names the states of a check box or radio button
    Object drawn = Object::newDictionary();
    for (const std::string& state : states.getKeys()) {
        // The names are kept, so that /AS and /V still select the right stream: a widget with /Yes
        // and /Off gets a ticked box and an empty one.
        drawn.replaceKey(state, drawState(state != "/Off"));
    }
    widget.getObjectHandle().replaceKey("/AP", Object::newDictionary({{"/N", drawn}}));
}

}  // namespace

void DrawAppearancesIfNeeded(QPDFAcroFormDocumentHelper& form) {
    // Without the request the appearances in the document are kept as they are.
    if (!form.getNeedAppearances()) return;
    QPDF& document = form.getQPDF();
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        for (QPDFAnnotationObjectHelper& widget : form.getWidgetAnnotationsForPage(page)) {
            QPDFFormFieldObjectHelper field = form.getFieldForAnnotation(widget);
            // Signature fields and other types match none of the cases and keep their appearance.
            const std::string type = field.getFieldType();
            if (type == "/Tx") {
                DrawValue(field, widget);
            } else if (type == "/Ch") {
                DrawChoice(field, widget);
            } else if (type == "/Btn") {
                // Setting a field to the value that it already has makes qpdf bring the /AS of its
                // widgets into line with /V. Without this a widget could go on selecting the
                // stream of another state.
                if (field.isCheckbox() || field.isRadioButton()) field.setV(field.getValue());  // each widget's state
                DrawButton(field, widget);
            }
        }
    }
    // Cleared only after the drawing, so that viewers use the new streams instead of making their
    // own. A second call then returns at once.
    form.setNeedAppearances(false);
}

}  // namespace pdf
