// Digests, signatures and random bytes, for any thread. An empty result is a failure. Nothing here logs.
#pragma once

#include <string>
#include <string_view>

#include "foundation/bytes.h"

// From the cryptographic generator.
[[nodiscard]] bool RandomBytes(MutableByteView bytes);

// For secrets: the time taken does not depend on where the two differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// 43 characters.
std::string HmacSha256Base64Url(std::string_view message, std::string_view key);
// The 32 raw bytes.
std::string Sha256Digest(std::string_view data);
// 128 lower-case hexadecimal digits.
std::string Sha512StringHex(std::string_view data);
std::string Sha512FileHex(std::string_view path);
