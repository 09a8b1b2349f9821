// Percent-encoding and query values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decodes "%xx" and '+'. A text with an escape that holds no number comes back unchanged. The result may hold NULs.
std::string UrlDecode(std::string_view text);
// The decoder for paths: a bad escape is copied as it is, and a text that would hold a NUL gives nothing.
std::optional<std::string> UrlDecodeCString(std::string_view text);
// Everything but ASCII letters, digits and "-._~" becomes an escape in lower case.
std::string UrlEncode(std::string_view text);

// The decoded value of the first query field named `key`: empty for a field without exactly one value, nothing when
// there is no such field or the URL starts with neither "/" nor "http".
std::optional<std::string> GetUrlQueryValue(std::string_view url, std::string_view key);
