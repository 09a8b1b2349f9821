// Non-negative integers of any size, and the bare RSA public-key operation built on them.
//
// The running time depends on the values: use it on public numbers only.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CBigInteger {
public:
    struct Division;

    CBigInteger() = default;
    explicit CBigInteger(uint32_t value);
    explicit CBigInteger(std::span<const uint8_t> bigEndian);

    // Big-endian without leading zeros; no bytes for 0.
    std::vector<uint8_t> ToBytes() const;
    size_t BitLength() const;
    bool IsZero() const { return m_words.empty(); }

    bool operator==(const CBigInteger&) const = default;
    std::strong_ordering operator<=>(const CBigInteger& other) const;

    CBigInteger Subtract(const CBigInteger& notLarger) const;
    CBigInteger Multiply(const CBigInteger& other) const;
    Division Divide(const CBigInteger& nonZero) const;
    CBigInteger ShiftLeftBits(size_t bits) const;
    CBigInteger ShiftRightBits(size_t bits) const;
    CBigInteger ModPow(const CBigInteger& exponent, const CBigInteger& nonZeroModulus) const;

private:
    explicit CBigInteger(std::vector<uint32_t> words);

    CBigInteger BarrettReduce(const CBigInteger& modulus, const CBigInteger& mu) const;

    std::vector<uint32_t> m_words;  // least significant first, and the last is never 0
};

struct CBigInteger::Division {
    CBigInteger quotient;
    CBigInteger remainder;
};

// Raises the first block of the input, as long as the modulus, to the exponent. Gives the result's bytes without
// leading zeros, followed by the rest of the input. No padding is checked. Nothing for a zero or oversized key.
std::optional<std::vector<uint8_t>> RsaPublicDecrypt(std::span<const uint8_t> exponent,
                                                     std::span<const uint8_t> modulus, std::span<const uint8_t> input);
