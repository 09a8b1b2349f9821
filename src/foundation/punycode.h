// Punycode (RFC 3492), without any mapping or normalisation of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One label, without the "xn--". Nothing for an unpaired surrogate or more than 512 code points.
std::optional<std::string> PunycodeEncode(std::wstring_view label);

// A UTF-8 host name with each non-ASCII label in its "xn--" form; a trailing dot is dropped. Nothing when a label is
// empty, not UTF-8 or too long.
std::optional<std::string> HostNameToPunycode(std::string_view host);
