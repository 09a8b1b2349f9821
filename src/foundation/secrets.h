// Keeps tokens, keys and passwords out of the log.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/string_utils.h"

inline constexpr char kWithheldFromLog[] = "(withheld)";

// Malformed text cannot be searched for its secrets member by member, so any hint of one withholds all of it. The
// handshake is such a hint, because it carries its token by position.
inline std::string TextForLog(std::string_view text) {
    constexpr std::string_view kSecretHints[] = {"token", "key", "auth", "secret", "password", "ActiveUI"};
    const auto mentions = [&](std::string_view hint) { return ContainsText(text, hint, Case::Insensitive); };
    return std::string(std::ranges::any_of(kSecretHints, mentions) ? kWithheldFromLog : text);
}
