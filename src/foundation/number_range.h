// How requests write numbers: any number, and the numbers and ranges that name pages ("7", "0x1A", "3-5").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How every text of a request is read as a number: the whole text, white space around it aside, must be a decimal
// number with an optional sign. A whole number (int64_t) has digits alone; a fractional one (double) may also have a
// point and an exponent ("-1.5", ".5", "2e3"). Nothing for any other text ("2abc", "0x2", "", "2.0" for a whole
// number, "inf"), and for a number beyond the type's range.
template <class Number>
std::optional<Number> ParseDecimalText(std::string_view text);
extern template std::optional<int64_t> ParseDecimalText(std::string_view text);
extern template std::optional<double> ParseDecimalText(std::string_view text);

// A whole decimal number as ParseDecimalText reads it or, when the text starts with a digit, a whole hexadecimal one
// ("1A", "0x1A"), as requests name pages. The value must be below INT32_MAX; a negative one gives its 32-bit pattern.
std::optional<uint32_t> ParseU32Text(std::string_view text);

inline constexpr uint32_t kMaxNumberRangeLength = 100'000;

struct SNumberRange {
    std::vector<std::string> items;
    bool isNumber = true;  // false only for a text without '-' that is no number
};

// "first-last" gives every number between them, in decimal; nothing when a bound is no number, the first is the larger
// or there would be more than kMaxNumberRangeLength. A text without '-' is its own only item.
SNumberRange ExpandNumberRange(std::string_view text);
