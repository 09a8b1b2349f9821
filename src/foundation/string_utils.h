// Small functions on byte strings. Case folding is ASCII only. A returned view points into the argument.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/log.h"

enum class Case { Sensitive, Insensitive };
enum class HexCase { Lower, Upper };

std::string FormatString(const char* format, ...) PRINTF_FORMAT(1);
std::string FormatStringV(const char* format, va_list arguments);

constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True for the empty text.
bool IsAllDigits(std::string_view text);

std::optional<uint8_t> HexDigitValue(char digit);
std::string BytesToHex(ByteView bytes, HexCase letters = HexCase::Lower);

std::string ToLowerCopy(std::string_view text);
std::string ToUpperCopy(std::string_view text);

bool StringEquals(std::string_view a, std::string_view b, Case comparison);
bool StartsWith(std::string_view text, std::string_view prefix, Case comparison = Case::Sensitive);
bool EndsWith(std::string_view text, std::string_view suffix, Case comparison = Case::Sensitive);
// The leftmost occurrence. An empty pattern is never found.
std::optional<size_t> FindStringInText(std::string_view text, std::string_view pattern,
                                       Case comparison = Case::Sensitive);
bool ContainsText(std::string_view text, std::string_view pattern, Case comparison = Case::Sensitive);

// Left to right; inserted text is not searched again. An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

std::string_view TrimTrailingChar(std::string_view text, char c);
std::string_view TrimCharBothEnds(std::string_view text, char c);
// Blanks and tabs, at both ends.
std::string_view TrimBlanks(std::string_view text);
// The trailing run of blanks, then that of '\', then that of '/'.
std::string_view TrimTrailingSeparators(std::string_view path);

// Empty fields count, except after the last delimiter: "a,,b," has three fields and "" has none.
std::vector<std::string> SplitString(std::string_view text, char delimiter);
std::string JoinStrings(std::span<const std::string> fields, std::string_view separator);

// The text in a character array of a foreign record, which need not be terminated.
std::string_view FixedText(std::span<const char> array);
// Fills a character array with the text and zeros. False when the text had to be cut to leave room for a terminator.
bool CopyToFixedText(std::span<char> array, std::string_view text);
