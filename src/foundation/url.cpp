#include "foundation/url.h"

#include "foundation/string_utils.h"

namespace {

enum class BadEscape { Copy, Refuse };

std::optional<char> ParseEscape(char high, char low) {
    const auto highValue = HexDigitValue(high);
    const auto lowValue = HexDigitValue(low);
    if (!highValue || !lowValue) return std::nullopt;
    return static_cast<char>(*highValue << 4 | *lowValue);
}

// Reads the two characters as the C library would read a number: one digit will do, before anything or after a blank
// or a sign.
std::optional<char> ParseLooseEscape(char first, char second) {
    if (const auto byte = ParseEscape(first, second)) return byte;
    if (const auto digit = HexDigitValue(first)) return static_cast<char>(*digit);
    const auto digit = HexDigitValue(second);
    if (!digit || std::string_view("+- \t\n\v\f\r").find(first) == std::string_view::npos) return std::nullopt;
    return static_cast<char>(first == '-' ? -*digit : *digit);
}

std::optional<std::string> Decode(std::string_view text, std::optional<char> (*parse)(char, char), BadEscape bad) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 2 >= text.size()) {
            decoded += text[i] == '+' ? ' ' : text[i];
        } else if (const auto byte = parse(text[i + 1], text[i + 2])) {
            decoded += *byte;
            i += 2;
        } else if (bad == BadEscape::Copy) {
            decoded += '%';
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

}  // namespace

std::string UrlDecode(std::string_view text) {
    auto decoded = Decode(text, ParseLooseEscape, BadEscape::Refuse);
    return decoded ? std::move(*decoded) : std::string(text);
}

std::optional<std::string> UrlDecodeCString(std::string_view text) {
    auto decoded = Decode(text, ParseEscape, BadEscape::Copy);
    if (decoded->find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

std::string UrlEncode(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += BytesToHex(BytesOf(c));
        }
    }
    return encoded;
}

std::optional<std::string> GetUrlQueryValue(std::string_view url, std::string_view key) {
    if (!url.starts_with('/') && !url.starts_with("http")) return std::nullopt;
    const size_t mark = url.find('?');
    const std::string_view query = mark == std::string_view::npos ? url : url.substr(mark + 1);
    for (const std::string& field : SplitString(query, '&')) {
        const std::vector<std::string> parts = SplitString(field, '=');
        if (parts.empty() || UrlDecode(parts.front()) != key) continue;
        return parts.size() == 2 ? UrlDecode(parts.back()) : std::string();
    }
    return std::nullopt;
}
