/*
 * Turns an OCR result in JSON into one serialized array of words for each text block. For a PDF
 * page, TextLayout maps the word boxes from image pixels to page coordinates, evens out each line
 * and fills narrow gaps before ToJson writes the words. ListOcrWords takes the texts alone. Both
 * ways go through SerializeBlocks, so the results keep the order of the blocks.
 */
#include "addons/pdf_text_layer.h"

#include <json/value.h>

#include <algorithm>
#include <array>
#include <span>

#include "foundation/json_members.h"

namespace {

constexpr int32_t kFullTurn = 360;
constexpr int32_t kInvisibleRenderMode = 3;
constexpr float kVisibleGap = 0.5f;  // in characters

enum Axis { kX, kY };

struct Extent {
    float low = 0;
    float high = 0;
};

struct Word {
    std::string text;
    // PlaceLine sorts the two ends of each extent, so low is at most high, which the gap
    // arithmetic relies on.
    std::array<Extent, 2> box;  // by Axis
    int32_t orientation = 0;
};

struct Point {
    float x = 0;
    float y = 0;
};

// Missing, non-integer and negative angles count as 0, and full turns are dropped: 450 becomes 90.
int32_t DegreesOf(const Json::Value& object, const char* key) {
    const Json::Value& degrees = JsonMember(JsonMember(object, key), "value");
    return degrees.isInt() && degrees.asInt() > 0 ? degrees.asInt() % kFullTurn : 0;
}

class TextLayout {
public:
    // The added full turn keeps the remainder from going negative: upright text on a page rotated
    // by 90 gives (0 - 90 + 360) % 360 = 270.
    TextLayout(const PdfTextArea& area, Point imageSize, int32_t textOrientation)
        : m_area(area),
          m_imageSize(imageSize),
          m_pageDelta((textOrientation - area.pageRotation + kFullTurn) % kFullTurn) {}

    // Alignment works across the reading direction and gap marking along it, so the two steps do
    // not touch the same extent.
    std::vector<Word> PlaceLine(const Json::Value& line) const {
        std::vector<Word> words;
        for (const Json::Value& word : JsonList(line, "words")) {
            const Json::Value& geometry = JsonMember(word, "geometry");
            std::string text = JsonText(word, "value");
            // An empty text would also make MarkNarrowGap divide by zero.
            if (text.empty() || !geometry.isObject()) continue;
            // Two opposite corners are enough, but a rotated page can swap which of them is lower,
            // hence the min and max below.
            const Point a = Map(geometry["left"], geometry["bottom"]);
            const Point b = Map(geometry["right"], geometry["top"]);
            words.push_back({std::move(text),
                             {{{std::min(a.x, b.x), std::max(a.x, b.x)}, {std::min(a.y, b.y), std::max(a.y, b.y)}}},
                             (m_pageDelta + DegreesOf(word, "crop_orientation")) % kFullTurn});
        }
        const bool horizontal = m_pageDelta == 0 || m_pageDelta == 180;
        Align(words, horizontal ? kY : kX);
        for (size_t i = 1; i < words.size(); ++i) {
            MarkNarrowGap(words[i - 1], words[i], horizontal ? kX : kY);
        }
        return words;
    }

private:
    // From the image's pixels, counted from its top-left corner, to the page.
    Point Map(const Json::Value& column, const Json::Value& row) const {
        const float across = (column.isNumeric() ? column.asFloat() : 0) / m_imageSize.x;
        const float down = (row.isNumeric() ? row.asFloat() : 0) / m_imageSize.y;
        const Point unit = [&]() -> Point {
            // The image's top-left corner falls on the unrotated page's lower-left corner at 90,
            // lower-right at 180, upper-right at 270 and upper-left otherwise.
            switch (m_area.pageRotation) {
            case 90: return {down, across};
            case 180: return {1 - across, down};
            case 270: return {1 - down, 1 - across};
            default: return {across, 1 - down};
            }
        }();
        return {m_area.x + unit.x * m_area.width, m_area.y + unit.y * m_area.height};
    }

    // Words of differing heights would be read as differing lines.
    static void Align(std::span<Word> words, Axis axis) {
        // Each word gets the mean extent of its line: lows of 10 and 14 both become 12. Without
        // words neither loop runs, so nothing is divided by zero.
        Extent sum;
        for (const Word& word : words) {
            sum.low += word.box[axis].low;
            sum.high += word.box[axis].high;
        }
        for (Word& word : words) {
            word.box[axis] = {sum.low / words.size(), sum.high / words.size()};
        }
    }

    // Viewers find the ends of words by their gaps; where one is too narrow it takes a real space.
    void MarkNarrowGap(Word& previous, const Word& word, Axis axis) const {
        Extent& before = previous.box[axis];
        const Extent& after = word.box[axis];
        // At 0 and 270 the page coordinates grow along the reading direction; otherwise they fall,
        // and the gap is measured from the other side.
        const bool ascending = m_pageDelta == 0 || m_pageDelta == 270;
        const float gap = ascending ? after.low - before.high : before.low - after.high;
        // A word of 4 letters that is 40 long averages 10 a letter, so a gap below 5 gets a space.
        // Overlapping words have a negative gap and get one too.
        if (gap >= (before.high - before.low) / previous.text.size() * kVisibleGap) return;

        // The box is stretched to the next word to make room for the space: 10 to 50, followed by
        // a word at 53, becomes 10 to 53.
        previous.text += ' ';
        // Right-to-left words come in the other order, and meeting the next would turn the box inside out.
        if (ascending && after.low > before.low) before.high = after.low;
        if (!ascending && after.high < before.high) before.low = after.high;
    }

    const PdfTextArea m_area;
    const Point m_imageSize;
    const int32_t m_pageDelta;  // by which the text is turned clockwise on the unrotated page
};

Json::Value ToJson(const Word& word, PdfTextVisibility visibility) {
    Json::Value json;
    // The order is left, bottom, right, top on the unrotated page.
    for (const float edge : {word.box[kX].low, word.box[kY].low, word.box[kX].high, word.box[kY].high}) {
        json["rect"].append(edge);
    }
    json["text"] = word.text;
    if (visibility == PdfTextVisibility::Invisible) json["renderMode"] = kInvisibleRenderMode;
    json["orientation"] = word.orientation;
    return json;
}

// For each block, the array that `addLine(array, line)` fills.
std::vector<std::string> SerializeBlocks(const Json::Value& result, const auto& addLine) {
    std::vector<std::string> blocks;
    for (const Json::Value& block : JsonList(result, "blocks")) {
        // Created as an array, so a block without words gives an empty array instead of null and
        // keeps its place in the list.
        Json::Value words(Json::arrayValue);
        for (const Json::Value& line : JsonList(block, "lines")) {
            addLine(words, line);
        }
        blocks.push_back(SerializeJson(words));
    }
    return blocks;
}

}  // namespace

std::vector<std::string> LayOutOcrText(std::string_view ocrResult, const PdfTextArea& area,
                                       PdfTextVisibility visibility) {
    const Json::Value result = ParseJsonObject(ocrResult);
    const Json::Value& width = JsonMember(result["dimensions"], "width");
    const Json::Value& height = JsonMember(result["dimensions"], "height");
    // Map divides by both sizes, so a missing, zero or negative one yields no text at all.
    if (!width.isInt() || !height.isInt() || width.asInt() <= 0 || height.asInt() <= 0) return {};

    const TextLayout layout(area, {width.asFloat(), height.asFloat()}, DegreesOf(result, "orientation"));
    return SerializeBlocks(result, [&](Json::Value& words, const Json::Value& line) {
        for (const Word& word : layout.PlaceLine(line)) {
            words.append(ToJson(word, visibility));
        }
    });
}

std::vector<std::string> ListOcrWords(std::string_view ocrResult) {
    return SerializeBlocks(ParseJsonObject(ocrResult), [](Json::Value& words, const Json::Value& line) {
        for (const Json::Value& word : JsonList(line, "words")) {
            // Appended before the text is looked at, so a word without a string still holds its
            // place, as null.
            Json::Value& entry = words.append(Json::Value());
            if (const Json::Value& text = JsonMember(word, "value"); text.isString()) entry["text"] = text;
        }
    });
}
