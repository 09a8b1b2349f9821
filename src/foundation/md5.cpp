/*
 * Computes MD5 over data that may arrive in pieces. Update passes full blocks to Transform, which
 * folds each into the four state words, and keeps the remainder in m_pending; Final sends the
 * padding and the length through Update as well. Message words, length and digest are taken as
 * they lie in memory, which relies on a little-endian processor.
 */
#include "foundation/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kStepsPerRound = 16;
constexpr size_t kSteps = 4 * kStepsPerRound;
constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The integer part of 2^32 * |sin(step + 1)|.
constexpr auto kSines = [] {
    std::array<uint32_t, kSteps> sines{};
    for (size_t step = 0; step < kSteps; ++step) {
        sines[step] = static_cast<uint32_t>(0x1p32 * __builtin_fabs(__builtin_sin(static_cast<double>(step + 1))));
    }
    return sines;
}();

// A step's mix of three state words, and the index of the message word that it adds.
constexpr std::pair<uint32_t, size_t> Mix(size_t step, uint32_t b, uint32_t c, uint32_t d) {
    switch (step / kStepsPerRound) {
    case 0: return {(b & c) | (~b & d), step};
    case 1: return {(d & b) | (~d & c), 5 * step + 1};
    case 2: return {b ^ c ^ d, 3 * step + 5};
    default: return {c ^ (b | ~d), 7 * step};
    }
}

}  // namespace

CMD5::Digest CMD5::Of(ByteView bytes) {
    CMD5 md5;
    md5.Update(bytes);
    return md5.Final();
}

void CMD5::Update(ByteView bytes) {
    while (!bytes.empty()) {
        const size_t filled = m_length % kBlockSize;
        const size_t taken = std::min(bytes.size(), kBlockSize - filled);
        // A whole block is taken only when nothing is pending, and is read straight from the
        // input. Of 100 bytes given to a new object, 64 go this way and 36 wait; 28 more complete
        // the next block.
        if (taken == kBlockSize) {
            Transform(bytes.data());
        } else {
            std::copy_n(bytes.data(), taken, m_pending.data() + filled);
            if (filled + taken == kBlockSize) Transform(m_pending.data());
        }
        m_length += taken;
        bytes = bytes.subspan(taken);
    }
}

CMD5::Digest CMD5::Final() {
    constexpr std::array<uint8_t, kBlockSize> kPadding = {0x80};
    // Taken before the padding, because Update advances m_length.
    const uint64_t bitCount = m_length * 8;
    // Pads with 1 to 64 bytes until 8 are left in a block: 3 bytes get 53 more, making 56, and 56
    // bytes get 64, making 120.
    Update(ByteView(kPadding).first(kBlockSize - (m_length + sizeof bitCount) % kBlockSize));
    Update(BytesOf(bitCount));

    const auto digest = std::bit_cast<Digest>(m_state);
    *this = CMD5();
    return digest;
}

void CMD5::Transform(const uint8_t* block) {
    uint32_t words[kStepsPerRound];
    std::memcpy(words, block, kBlockSize);

    auto [a, b, c, d] = m_state;
#pragma GCC unroll 64
    for (size_t step = 0; step < kSteps; ++step) {
        const auto [mixed, word] = Mix(step, b, c, d);
        const uint32_t sum = a + mixed + kSines[step] + words[word % kStepsPerRound];
        // Follows the sum, which needs the old a: b moves to c, c to d and d to a.
        a = std::exchange(d, std::exchange(c, b));
        b += std::rotl(sum, kRotations[step / kStepsPerRound][step % 4]);
    }
    m_state = {m_state[0] + a, m_state[1] + b, m_state[2] + c, m_state[3] + d};
}
