// The answers of "ReadBarcode" and "OCRRecognize". Unlike others they spell out success, and never have a "cause".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/base64.h"
#include "handlers/answer_forms.h"
#include "imageio/operation_record.h"

// With an empty list of values. Its outcome is the worker's, or the client's when the worker did not answer.
inline Answer CreateRecognitionAnswer(const std::optional<StatusAnswer>& status) {
    Answer answer = CreateStatusAnswer();
    if (status) {
        answer.code = status->code;
        answer.description = status->text;
    }
    return answer;
}

inline bool IsBinaryText(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

inline std::string TextOrBase64Form(const std::string& text) {
    return IsBinaryText(text) ? Base64EncodeString(text) : text;
}

// A right or bottom of 0 is the edge of the image.
inline RECT RegionToEdge(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {left, top, right == 0 ? -1 : right, bottom == 0 ? -1 : bottom};
}
