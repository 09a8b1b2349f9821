// Conversions between UTF-8 (all text inside the library), UTF-16 and the ANSI code page. None reports an error.
// For a path that goes to the system, use ToWidePath (paths.h), which is strict.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Nothing for text that is not well-formed UTF-8.
std::optional<std::wstring> Utf8ToUtf16Strict(std::string_view utf8);
// Also accepts overlong forms, and ends at the first U+0000. Empty for text that is malformed in any other way.
std::wstring Utf8ToUtf16Lenient(std::string_view utf8);
// The strict conversion, else the lenient one.
std::wstring Utf8ToWString(std::string_view utf8);

// The text is cut at its first unpaired surrogate.
std::string WStringToUtf8(std::wstring_view text);

std::string AnsiToUtf8String(std::string_view ansi);
// Text that is not UTF-8 comes back unchanged.
std::string Utf8ToAnsiString(std::string_view utf8);
