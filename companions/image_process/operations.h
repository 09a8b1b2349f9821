// The operations of the module; <corvantis/image_process.h> says what they do. Failures throw.
#pragma once

#include <array>
#include <string_view>

#include "pix/pix.h"

struct Corner {
    double x;
    double y;
};

// Answers 8 bits of 0 and 255.
UniquePix ToBlackAndWhite(PIX* image, std::string_view mode);

// The corners are the top left, top right, bottom right and bottom left.
UniquePix CorrectPerspective(PIX* image, const std::array<Corner, 4>& corners);

bool HasMarks(PIX* gray, uint32_t minHeight, uint32_t maxHeight);
