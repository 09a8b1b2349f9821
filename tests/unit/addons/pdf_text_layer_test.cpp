#include "addons/pdf_text_layer.h"

#include <gmock/gmock.h>

#include "foundation/json.h"
#include "foundation/string_utils.h"

namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::IsEmpty;
using testing::Pointwise;
using Rect = std::vector<float>;

std::string Word(const char* text, int left, int top, int right, int bottom, const char* more = "") {
    return FormatString(R"({"value":"%s","geometry":{"left":%d,"top":%d,"right":%d,"bottom":%d}%s})", text, left, top,
                        right, bottom, more);
}

// One line on an image of 1000 x 500 pixels.
std::string Result(const std::string& words, int orientation = 0) {
    return FormatString(R"({"dimensions":{"width":1000,"height":500},"orientation":{"value":%d},)"
                        R"("blocks":[{"lines":[{"words":[%s]}]}]})",
                        orientation, words.c_str());
}

Json::Value LayOut(const std::string& result, const PdfTextArea& area = {0, 0, 1000, 500}) {
    return ParseJsonStrict(LayOutOcrText(result, area, PdfTextVisibility::Invisible).at(0)).value();
}

void ExpectWord(const Json::Value& word, const char* text, const Rect& expected) {
    Rect rect;
    for (const Json::Value& edge : word["rect"]) {
        rect.push_back(edge.asFloat());
    }
    EXPECT_EQ(word["text"].asString(), text);
    EXPECT_THAT(rect, Pointwise(FloatNear(0.01f), expected)) << text;
}

TEST(PdfTextLayer, MapsBoxesAndOrientationsThroughThePageRotation) {
    const struct {
        PdfTextArea area;
        Rect rect;
        int orientation;
    } cases[] = {
        {{10, 20, 500, 250, 0}, {60, 195, 160, 245}, 90},
        {{10, 20, 250, 500, 90}, {35, 70, 85, 170}, 0},
        {{10, 20, 500, 250, 180}, {360, 45, 460, 95}, 270},
        {{10, 20, 250, 500, 270}, {185, 370, 235, 470}, 180},
    };
    for (const auto& [area, rect, orientation] : cases) {
        SCOPED_TRACE(area.pageRotation);
        const Json::Value word =
            LayOut(Result(Word("a", 100, 50, 300, 150, R"(,"crop_orientation":{"value":90})")), area)[0];
        ExpectWord(word, "a", rect);
        EXPECT_EQ(word["orientation"], orientation);
        EXPECT_EQ(word["renderMode"], 3);
    }
}

TEST(PdfTextLayer, EvensOutALineAndSpellsOutNarrowGaps) {
    const Json::Value words = LayOut(
        Result(Word("ab", 0, 90, 40, 130) + ',' + Word("cd", 49, 100, 89, 120) + ',' + Word("e", 100, 110, 120, 140)));
    ExpectWord(words[0], "ab ", {0, 370, 49, 400});
    ExpectWord(words[1], "cd", {49, 370, 89, 400});
    ExpectWord(words[2], "e", {100, 370, 120, 400});
}

TEST(PdfTextLayer, ClosesGapsInTheDirectionOfTheText) {
    ExpectWord(LayOut(Result(Word("ab", 0, 0, 20, 40) + ',' + Word("c", 10, 45, 30, 65), 90))[0], "ab ",
               {5, 455, 25, 500});
    ExpectWord(LayOut(Result(Word("ab", 50, 0, 90, 20) + ',' + Word("c", 25, 0, 45, 20), 180))[0], "ab ",
               {45, 480, 90, 500});
    ExpectWord(LayOut(Result(Word("ab", 0, 50, 20, 90) + ',' + Word("c", 0, 25, 20, 45), 270))[0], "ab ",
               {0, 410, 20, 455});
    // Right-to-left writing on an upright page.
    ExpectWord(LayOut(Result(Word("ab", 50, 0, 90, 20) + ',' + Word("c", 25, 0, 45, 20)))[0], "ab ",
               {50, 480, 90, 500});
}

TEST(PdfTextLayer, SkipsWhatItCannotPlace) {
    const Json::Value words =
        LayOut(Result(R"({"value":"boxless"},7,)" + Word("", 0, 0, 9, 9) + ',' + Word("a", 10, 0, 20, 100)));
    ASSERT_EQ(words.size(), 1u);
    ExpectWord(words[0], "a", {10, 400, 20, 500});

    for (const char* result :
         {"", "[]", R"({"blocks":[{}]})", R"({"dimensions":{"width":0,"height":9},"blocks":[{}]})"}) {
        EXPECT_THAT(LayOutOcrText(result, {}, PdfTextVisibility::Visible), IsEmpty()) << result;
    }
    EXPECT_THAT(
        LayOutOcrText(R"({"dimensions":{"width":9,"height":9},"blocks":[{},3]})", {}, PdfTextVisibility::Visible),
        ElementsAre("[]", "[]"));
}

TEST(PdfTextLayer, ListsTheWordsForTheFont) {
    EXPECT_THAT(ListOcrWords(Result(R"({"value":"a"},{"value":5})")), ElementsAre(R"([{"text":"a"},null])"));
}

}  // namespace
