#include "foundation/number_range.h"

#include <cstdlib>

#include "foundation/string_utils.h"

std::optional<uint32_t> ParseU32Text(std::string_view text) {
    const std::string terminated(text);
    const char* const begin = terminated.c_str();
    const char* const end = begin + terminated.size();

    char* stop = nullptr;
    long long value = std::strtoll(begin, &stop, 10);
    if (stop == begin) return std::nullopt;
    if (stop != end) value = std::strtoll(begin, &stop, 16);
    if (stop != end || value < INT32_MIN || value >= INT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<double> ParseLeadingNumber(std::string_view text) {
    const auto isDigit = [&](size_t at) { return at < text.size() && IsAsciiDigit(text[at]); };
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) return std::nullopt;
    if (text[start] == '+' || text[start] == '-') ++start;
    if (!isDigit(start) && !(start < text.size() && text[start] == '.' && isDigit(start + 1))) return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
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
