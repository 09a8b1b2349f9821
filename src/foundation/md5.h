// MD5 (RFC 1321). It serves as a checksum for peers that expect one, never as a protection.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/bytes.h"

class CMD5 {
public:
    using Digest = std::array<uint8_t, 16>;

    static Digest Of(ByteView bytes);

    void Update(ByteView bytes);
    // Leaves the object ready for a new message.
    Digest Final();

private:
    static constexpr size_t kBlockSize = 64;

    void Transform(const uint8_t* block);

    std::array<uint32_t, 4> m_state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    uint64_t m_length = 0;
    std::array<uint8_t, kBlockSize> m_pending{};
};
