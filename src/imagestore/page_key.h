#pragma once

#include <array>
#include <cstdint>

// What a page file is enciphered with. The key serves both of the file's layers, the tweak only the outer one.
struct PageKey {
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 16> tweak{};

    // From the cryptographic generator; throws when that fails.
    static PageKey Random();
};
