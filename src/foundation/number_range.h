// The numbers and ranges that requests use to name pages: "7", "0x1A", "3-5".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The whole text as a decimal number or, when it only starts as one, as a hexadecimal number. Leading blanks and a
// sign are allowed. The value must be below INT32_MAX; a negative one gives its 32-bit pattern.
std::optional<uint32_t> ParseU32Text(std::string_view text);

// The number that a text starts with after blanks and a sign, read as the JSON converters read one ("2abc" is 2);
// nothing for a text that does not start with a decimal digit, or a point and one.
std::optional<double> ParseLeadingNumber(std::string_view text);

inline constexpr uint32_t kMaxNumberRangeLength = 100'000;

struct SNumberRange {
    std::vector<std::string> items;
    bool isNumber = true;  // false only for a text without '-' that is no number
};

// "first-last" gives every number between them, in decimal; nothing when a bound is no number, the first is the larger
// or there would be more than kMaxNumberRangeLength. A text without '-' is its own only item.
SNumberRange ExpandNumberRange(std::string_view text);
