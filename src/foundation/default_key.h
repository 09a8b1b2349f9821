// The installation's default cipher key and tweak: random, made on first use and kept in a file that only the
// installation's accounts can read. Processes that start at once agree on them. Whatever was enciphered under them is
// lost with that file, so a damaged one is never replaced.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/cipher.h"

struct SDefaultKey {
    CipherKey key;
    CipherTweak tweak;
};

// Names the file; its folder is created when needed. While none is named, the values last only as long as the process.
void SetDefaultKeyFile(std::string_view path);

// Nothing when the file can neither be read nor created; the next call tries again.
std::optional<SDefaultKey> GetDefaultKey();
