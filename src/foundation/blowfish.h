// Blowfish as the receivers of enciphered uploads expect it: ECB, zero padding, and the two halves of a block in
// little-endian order (the published vectors use big-endian).
#pragma once

#include <array>
#include <cstdint>

#include "foundation/bytes.h"

class CBlowfish {
public:
    static constexpr size_t kBlockSize = 8;
    static constexpr size_t kMaxKeySize = 56;

    static constexpr size_t EncryptedSize(size_t length) { return (length + kBlockSize - 1) / kBlockSize * kBlockSize; }

    // Must succeed before anything is enciphered. Key bytes beyond kMaxKeySize are ignored; an empty key is refused.
    [[nodiscard]] bool Initialize(ByteView key);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    // `out` must hold EncryptedSize bytes, which is the result, and may start where `in` does.
    size_t Encrypt(ByteView in, MutableByteView out) const;
    // In place, and whole blocks only.
    void Decrypt(MutableByteView bytes) const;

private:
    uint32_t Feistel(uint32_t half) const;

    std::array<uint32_t, 18> m_pArray{};
    std::array<std::array<uint32_t, 256>, 4> m_sBoxes{};
};
