// The text of one page, and the forms in which the modules hand it out (<corvantis/ocr.h>).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "addons/recognition_results.h"

struct TextOrientation {
    int degrees = 0;  // clockwise
    float confidence = 0;
};

struct PageWord {
    std::string text;
    SOcrRect box;
    float confidence = 0;
    int fontSize = 0;
};

struct PageLine {
    SOcrRect box;
    std::vector<PageWord> words;
};

struct PageBlock {
    SOcrRect box;
    std::vector<PageLine> lines;
};

// No block and no line is empty.
struct PageText {
    int width = 0;
    int height = 0;
    TextOrientation orientation;
    std::vector<PageBlock> blocks;
};

Json::Value ToJson(const TextOrientation& orientation);
Json::Value ToJson(const PageText& page);
OcrPage ToTree(const PageText& page);
std::string ToPlainText(const PageText& page);

// How OCR Pro and the predictor answer: the object that `work` gives, or what it threw, with a code and a message.
Json::Value AnswerOf(const std::function<Json::Value()>& work);
