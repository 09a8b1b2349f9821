#include "foundation/string_utils.h"

#include <algorithm>
#include <cstdio>

namespace {

char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view TrimEnd(std::string_view text, std::string_view characters) {
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::string_view Trim(std::string_view text, std::string_view characters) {
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
    return TrimEnd(text, characters);
}

}  // namespace

std::string FormatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::string FormatStringV(const char* format, va_list arguments) {
    va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);

    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

bool IsAllDigits(std::string_view text) {
    return std::ranges::all_of(text, IsAsciiDigit);
}

std::optional<uint8_t> HexDigitValue(char digit) {
    if (IsAsciiDigit(digit)) return digit - '0';
    const char letter = ToLowerAscii(digit);
    if (letter >= 'a' && letter <= 'f') return letter - 'a' + 10;
    return std::nullopt;
}

std::string BytesToHex(ByteView bytes, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

std::string ToLowerCopy(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), ToLowerAscii);
    return lower;
}

std::string ToUpperCopy(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), ToUpperAscii);
    return upper;
}

bool StringEquals(std::string_view a, std::string_view b, Case comparison) {
    return comparison == Case::Sensitive ? a == b : std::ranges::equal(a, b, {}, ToLowerAscii, ToLowerAscii);
}

bool StartsWith(std::string_view text, std::string_view prefix, Case comparison) {
    return StringEquals(text.substr(0, prefix.size()), prefix, comparison);
}

bool EndsWith(std::string_view text, std::string_view suffix, Case comparison) {
    return text.size() >= suffix.size() && StringEquals(text.substr(text.size() - suffix.size()), suffix, comparison);
}

std::optional<size_t> FindStringInText(std::string_view text, std::string_view pattern, Case comparison) {
    const auto match = comparison == Case::Sensitive
                           ? std::ranges::search(text, pattern)
                           : std::ranges::search(text, pattern, {}, ToLowerAscii, ToLowerAscii);
    if (match.empty()) return std::nullopt;
    return match.begin() - text.begin();
}

bool ContainsText(std::string_view text, std::string_view pattern, Case comparison) {
    return FindStringInText(text, pattern, comparison).has_value();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string replaced;
    size_t start = 0;
    for (size_t match = text.find(from); match != std::string::npos; match = text.find(from, start)) {
        replaced.append(text, start, match - start).append(to);
        start = match + from.size();
    }
    if (start > 0) text = std::move(replaced.append(text, start));
}

std::string_view TrimTrailingChar(std::string_view text, char c) {
    return TrimEnd(text, {&c, 1});
}

std::string_view TrimCharBothEnds(std::string_view text, char c) {
    return Trim(text, {&c, 1});
}

std::string_view TrimBlanks(std::string_view text) {
    return Trim(text, " \t");
}

std::string_view TrimTrailingSeparators(std::string_view path) {
    for (const char c : {' ', '\\', '/'}) {
        path = TrimTrailingChar(path, c);
    }
    return path;
}

std::vector<std::string> SplitString(std::string_view text, char delimiter) {
    std::vector<std::string> fields;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(delimiter, start), text.size());
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string JoinStrings(std::span<const std::string> fields, std::string_view separator) {
    std::string joined;
    for (const std::string& field : fields) {
        if (&field != fields.data()) joined += separator;
        joined += field;
    }
    return joined;
}

std::string_view FixedText(std::span<const char> array) {
    return {array.begin(), std::ranges::find(array, '\0')};
}

bool CopyToFixedText(std::span<char> array, std::string_view text) {
    if (array.empty()) return false;
    const size_t copied = text.copy(array.data(), array.size() - 1);
    std::ranges::fill(array.subspan(copied), '\0');
    return copied == text.size();
}
