/*
 * Turns a recognized page into the forms that callers receive: JSON with blocks, lines and words,
 * a flat tree of lines, or plain text. Plain text is made from the tree, so both keep the same
 * order of lines. AnswerOf wraps a piece of work so that its result and its failure have the same
 * shape.
 */
#include "page.h"

#include <cmath>

#include "foundation/error_code.h"

namespace {

Json::Value WithGeometry(const SOcrRect& box) {
    Json::Value object;
    Json::Value& geometry = object["geometry"];
    geometry["left"] = box.left;
    geometry["top"] = box.top;
    geometry["right"] = box.right;
    geometry["bottom"] = box.bottom;
    return object;
}

Json::Value ToJson(const PageLine& line) {
    Json::Value object = WithGeometry(line.box);
    for (const PageWord& word : line.words) {
        Json::Value& entry = object["words"].append(WithGeometry(word.box));
        entry["value"] = word.text;
        // Rounded to a whole number, so 91.6 goes out as 92.
        entry["confidence"] = static_cast<int>(std::lround(word.confidence));
    }
    return object;
}

}  // namespace

Json::Value ToJson(const TextOrientation& orientation) {
    Json::Value object;
    object["value"] = orientation.degrees;
    object["confidence"] = orientation.confidence;
    return object;
}

Json::Value ToJson(const PageText& page) {
    Json::Value object;
    object["dimensions"]["width"] = page.width;
    object["dimensions"]["height"] = page.height;
    object["orientation"] = ToJson(page.orientation);
    // Set to an array at once, so that a page without text still has an empty list here and not a
    // missing member.
    Json::Value& blocks = object["blocks"] = Json::arrayValue;
    for (const PageBlock& block : page.blocks) {
        Json::Value& entry = blocks.append(WithGeometry(block.box));
        for (const PageLine& line : block.lines) {
            entry["lines"].append(ToJson(line));
        }
    }
    return object;
}

// Drops the level of blocks: one of 3 lines followed by one of 2 gives 5 lines in a row.
OcrPage ToTree(const PageText& page) {
    OcrPage tree;
    for (const PageBlock& block : page.blocks) {
        for (const PageLine& line : block.lines) {
            std::vector<SOcrWord>& words = tree.emplace_back(line.box).words;
            for (const PageWord& word : line.words) {
                words.push_back({.text = word.text, .rect = word.box, .fontSize = word.fontSize});
            }
        }
    }
    return tree;
}

std::string ToPlainText(const PageText& page) {
    std::string text;
    for (const SOcrLine& line : ToTree(page)) {
        for (const SOcrWord& word : line.words) {
            text += word.text + ' ';
        }
        // Each line has at least one word, so the text ends in that word's space, which becomes
        // the line's end.
        text.back() = '\n';
    }
    return text;
}

Json::Value AnswerOf(const std::function<Json::Value()>& work) {
    Json::Value answer;
    try {
        answer = work();
        // Added after the work, so they replace members of the same name in its result.
        answer["code"] = "0";
        answer["message"] = "success.";
    } catch (const std::exception& error) {
        // When the work throws, nothing has been assigned yet, and the answer holds only the code
        // and the message.
        answer["code"] = std::to_string(ToInt(ErrorCode::OcrFailed));
        answer["message"] = error.what();
    }
    return answer;
}
