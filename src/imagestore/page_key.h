#pragma once

#include "foundation/cipher.h"

// What a page file is enciphered with. The key serves both of the file's layers, the tweak only the outer one.
struct PageKey {
    CipherKey key{};
    CipherTweak tweak{};

    // From the cryptographic generator; throws when that fails.
    static PageKey Random();
};
