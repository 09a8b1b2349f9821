#include "foundation/blowfish.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kRounds = 16;

// The initial P-array, followed by the four initial S-boxes.
constexpr uint32_t kPiWords[] = {
#include "foundation/pi_words.inc"
};

}  // namespace

bool CBlowfish::Initialize(ByteView key) {
    if (key.empty()) return false;
    const size_t keySize = std::min(key.size(), kMaxKeySize);

    static_assert(sizeof kPiWords == sizeof m_pArray + sizeof m_sBoxes);
    std::memcpy(m_pArray.data(), kPiWords, sizeof m_pArray);
    std::memcpy(m_sBoxes.data(), kPiWords + m_pArray.size(), sizeof m_sBoxes);

    size_t keyIndex = 0;
    for (uint32_t& entry : m_pArray) {
        for (const int shift : {24, 16, 8, 0}) {
            entry ^= uint32_t{key[keyIndex++ % keySize]} << shift;
        }
    }

    uint32_t left = 0;
    uint32_t right = 0;
    const auto replaceByCipherText = [&](std::span<uint32_t> table) {
        for (size_t i = 0; i < table.size(); i += 2) {
            EncryptBlock(left, right);
            table[i] = left;
            table[i + 1] = right;
        }
    };
    replaceByCipherText(m_pArray);
    std::ranges::for_each(m_sBoxes, replaceByCipherText);
    return true;
}

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t a = left ^ m_pArray[0];
    uint32_t b = right;
    for (size_t round = 1; round <= kRounds; round += 2) {
        b ^= Feistel(a) ^ m_pArray[round];
        a ^= Feistel(b) ^ m_pArray[round + 1];
    }
    left = b ^ m_pArray[kRounds + 1];
    right = a;
}

size_t CBlowfish::Encrypt(ByteView in, MutableByteView out) const {
    for (size_t offset = 0; offset < in.size(); offset += kBlockSize) {
        uint32_t halves[2] = {};
        std::memcpy(halves, in.data() + offset, std::min(kBlockSize, in.size() - offset));
        EncryptBlock(halves[0], halves[1]);
        std::memcpy(out.subspan(offset, kBlockSize).data(), halves, kBlockSize);
    }
    return EncryptedSize(in.size());
}

void CBlowfish::Decrypt(MutableByteView bytes) const {
    // A Feistel network runs backwards when its round keys do.
    CBlowfish inverse = *this;
    std::ranges::reverse(inverse.m_pArray);
    inverse.Encrypt(bytes.first(bytes.size() / kBlockSize * kBlockSize), bytes);
}

uint32_t CBlowfish::Feistel(uint32_t half) const {
    const auto box = [&](size_t index) { return m_sBoxes[index][half >> (24 - 8 * index) & 0xFF]; };
    return ((box(0) + box(1)) ^ box(2)) + box(3);
}
