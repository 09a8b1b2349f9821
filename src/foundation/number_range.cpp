#include "foundation/number_range.h"

#include <charconv>
#include <type_traits>

#include "foundation/string_utils.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view TrimWhiteSpace(std::string_view text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

struct SSignedText {
    bool negative = false;
    std::string_view digits;  // what follows the sign
};

SSignedText SplitSign(std::string_view text) {
    const bool hasSign = !text.empty() && (text.front() == '+' || text.front() == '-');
    return {hasSign && text.front() == '-', hasSign ? text.substr(1) : text};
}

// The whole text, or nothing.
template <class Number, class... Format>
std::optional<Number> ReadAll(std::string_view text, Format... format) {
    Number number{};
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number, format...);
    if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return number;
}

// A sign and hexadecimal digits, with or without "0x", when a decimal digit comes first.
std::optional<int64_t> ParseHexadecimalText(std::string_view text) {
    const auto [negative, digits] = SplitSign(TrimWhiteSpace(text));
    if (digits.empty() || !IsAsciiDigit(digits.front())) return std::nullopt;
    const bool prefixed = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::string_view bare = prefixed ? digits.substr(2) : digits;
    if (bare.empty() || !HexDigitValue(bare.front())) return std::nullopt;
    const std::optional<uint64_t> magnitude = ReadAll<uint64_t>(bare, 16);
    if (!magnitude || *magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    const auto value = static_cast<int64_t>(*magnitude);
    return negative ? -value : value;
}

}  // namespace

template <class Number>
std::optional<Number> ParseDecimalText(std::string_view text) {
    const std::string_view number = TrimWhiteSpace(text);
    const auto [negative, digits] = SplitSign(number);
    if constexpr (std::is_integral_v<Number>) {
        if (digits.empty() || !IsAsciiDigit(digits.front())) return std::nullopt;
        // The sign goes with the digits, so that the lowest number is read as well.
        return ReadAll<Number>(negative ? number : digits);
    } else {
        // Of what the conversion takes, "inf", "nan" and a sign of its own are no decimal numbers.
        if (digits.empty() || !(IsAsciiDigit(digits.front()) || digits.front() == '.')) return std::nullopt;
        const std::optional<Number> magnitude = ReadAll<Number>(digits, std::chars_format::general);
        if (!magnitude) return std::nullopt;
        return negative ? -*magnitude : *magnitude;
    }
}

template std::optional<int64_t> ParseDecimalText(std::string_view text);
template std::optional<double> ParseDecimalText(std::string_view text);

std::optional<uint32_t> ParseU32Text(std::string_view text) {
    std::optional<int64_t> value = ParseDecimalText<int64_t>(text);
    if (!value) value = ParseHexadecimalText(text);
    if (!value || *value < INT32_MIN || *value >= INT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

SNumberRange ExpandNumberRange(std::string_view text) {
    const size_t hyphen = text.find('-');
    if (hyphen == std::string_view::npos) return {{std::string(text)}, ParseU32Text(text).has_value()};

    const auto first = ParseU32Text(text.substr(0, hyphen));
    const auto last = ParseU32Text(text.substr(hyphen + 1));
    if (!first || !last || *last > INT32_MAX || *first > *last || *last - *first >= kMaxNumberRangeLength) return {};

    SNumberRange range;
    for (uint32_t number = *first; number <= *last; ++number) {
        range.items.push_back(std::to_string(number));
    }
    return range;
}
