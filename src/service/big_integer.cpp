#include "service/big_integer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace {

using Words = std::vector<uint32_t>;

constexpr size_t kWordBits = 32;
constexpr size_t kWordBytes = 4;
constexpr uint64_t kWordMax = std::numeric_limits<uint32_t>::max();
constexpr size_t kMaxOperandBytes = 4096;
constexpr size_t kMaxModulusBits = 511 * kWordBits;

// window -= factor * number, where the window is at least as long. True when that went below zero.
bool SubtractMultiple(std::span<uint32_t> window, const Words& number, uint32_t factor) {
    uint64_t owed = 0;
    for (size_t i = 0; i < window.size(); ++i) {
        if (i < number.size()) owed += uint64_t{number[i]} * factor;
        const auto low = static_cast<uint32_t>(owed);
        owed = (owed >> kWordBits) + (window[i] < low ? 1 : 0);
        window[i] -= low;
    }
    return owed != 0;
}

// window += factor * number, where the window is at least as long. A carry out of the window is dropped.
void AddMultiple(std::span<uint32_t> window, const Words& number, uint32_t factor) {
    uint64_t carry = 0;
    for (size_t i = 0; i < window.size(); ++i) {
        carry += window[i];
        if (i < number.size()) carry += uint64_t{number[i]} * factor;
        window[i] = static_cast<uint32_t>(carry);
        carry >>= kWordBits;
    }
}

// Step D3 of Knuth's Algorithm D: window / divisor from their top words, at most one too large. The divisor has its
// top bit set, and the window is one word longer.
uint32_t EstimateQuotientWord(std::span<const uint32_t> window, const Words& divisor) {
    const size_t n = divisor.size();
    const uint64_t top = uint64_t{window[n]} << kWordBits | window[n - 1];
    uint64_t estimate = std::min(top / divisor[n - 1], kWordMax);
    uint64_t rest = top - estimate * divisor[n - 1];
    while (n > 1 && rest <= kWordMax && estimate * divisor[n - 2] > (rest << kWordBits | window[n - 2])) {
        --estimate;
        rest += divisor[n - 1];
    }
    return static_cast<uint32_t>(estimate);
}

Words WordsFromBytes(std::span<const uint8_t> bigEndian) {
    Words words((bigEndian.size() + kWordBytes - 1) / kWordBytes);
    for (size_t i = 0; i < bigEndian.size(); ++i) {
        const uint32_t byte = bigEndian[bigEndian.size() - 1 - i];
        words[i / kWordBytes] |= byte << (i % kWordBytes * 8);
    }
    return words;
}

}  // namespace

CBigInteger::CBigInteger(uint32_t value) : CBigInteger(Words{value}) {}

CBigInteger::CBigInteger(std::span<const uint8_t> bigEndian) : CBigInteger(WordsFromBytes(bigEndian)) {}

CBigInteger::CBigInteger(Words words) : m_words(std::move(words)) {
    while (!m_words.empty() && m_words.back() == 0) {
        m_words.pop_back();
    }
}

std::vector<uint8_t> CBigInteger::ToBytes() const {
    std::vector<uint8_t> bytes((BitLength() + 7) / 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[bytes.size() - 1 - i] = static_cast<uint8_t>(m_words[i / kWordBytes] >> (i % kWordBytes * 8));
    }
    return bytes;
}

size_t CBigInteger::BitLength() const {
    return IsZero() ? 0 : (m_words.size() - 1) * kWordBits + std::bit_width(m_words.back());
}

std::strong_ordering CBigInteger::operator<=>(const CBigInteger& other) const {
    if (m_words.size() != other.m_words.size()) return m_words.size() <=> other.m_words.size();
    return std::lexicographical_compare_three_way(m_words.rbegin(), m_words.rend(), other.m_words.rbegin(),
                                                  other.m_words.rend());
}

CBigInteger CBigInteger::Subtract(const CBigInteger& notLarger) const {
    Words difference = m_words;
    SubtractMultiple(difference, notLarger.m_words, 1);
    return CBigInteger(std::move(difference));
}

CBigInteger CBigInteger::Multiply(const CBigInteger& other) const {
    Words product(m_words.size() + other.m_words.size());
    for (size_t i = 0; i < m_words.size(); ++i) {
        AddMultiple(std::span(product).subspan(i, other.m_words.size() + 1), other.m_words, m_words[i]);
    }
    return CBigInteger(std::move(product));
}

CBigInteger::Division CBigInteger::Divide(const CBigInteger& nonZero) const {
    if (*this < nonZero) return {CBigInteger(), *this};

    // The estimates are good only when the divisor's top bit is set.
    const auto shift = static_cast<size_t>(std::countl_zero(nonZero.m_words.back()));
    const Words divisor = nonZero.ShiftLeftBits(shift).m_words;
    Words remainder = ShiftLeftBits(shift).m_words;
    remainder.resize(m_words.size() + 1);

    Words quotient(remainder.size() - divisor.size());
    for (size_t i = quotient.size(); i-- > 0;) {
        const std::span window = std::span(remainder).subspan(i, divisor.size() + 1);
        quotient[i] = EstimateQuotientWord(window, divisor);
        if (SubtractMultiple(window, divisor, quotient[i])) {
            --quotient[i];
            AddMultiple(window, divisor, 1);
        }
    }
    return {CBigInteger(std::move(quotient)), CBigInteger(std::move(remainder)).ShiftRightBits(shift)};
}

CBigInteger CBigInteger::ShiftLeftBits(size_t bits) const {
    const size_t wholeWords = bits / kWordBits;
    Words shifted(wholeWords + m_words.size() + 1);
    AddMultiple(std::span(shifted).subspan(wholeWords), m_words, uint32_t{1} << (bits % kWordBits));
    return CBigInteger(std::move(shifted));
}

CBigInteger CBigInteger::ShiftRightBits(size_t bits) const {
    Words shifted;
    for (size_t i = bits / kWordBits; i < m_words.size(); ++i) {
        const uint64_t above = i + 1 < m_words.size() ? m_words[i + 1] : 0;
        shifted.push_back(static_cast<uint32_t>((above << kWordBits | m_words[i]) >> (bits % kWordBits)));
    }
    return CBigInteger(std::move(shifted));
}

// For numbers below modulus squared. With k words in the modulus, mu is 2^(64k) / modulus; the quotient estimated
// with it is at most two too small (Handbook of Applied Cryptography, 14.42).
CBigInteger CBigInteger::BarrettReduce(const CBigInteger& modulus, const CBigInteger& mu) const {
    const size_t k = modulus.m_words.size();
    const CBigInteger quotient = ShiftRightBits((k - 1) * kWordBits).Multiply(mu).ShiftRightBits((k + 1) * kWordBits);
    CBigInteger remainder = Subtract(quotient.Multiply(modulus));
    while (remainder >= modulus) {
        remainder = remainder.Subtract(modulus);
    }
    return remainder;
}

CBigInteger CBigInteger::ModPow(const CBigInteger& exponent, const CBigInteger& nonZeroModulus) const {
    const CBigInteger one(1);
    const CBigInteger mu =
        one.ShiftLeftBits(2 * nonZeroModulus.m_words.size() * kWordBits).Divide(nonZeroModulus).quotient;

    CBigInteger result = one.Divide(nonZeroModulus).remainder;
    CBigInteger square = Divide(nonZeroModulus).remainder;
    for (size_t bit = 0; bit < exponent.BitLength(); ++bit) {
        if (exponent.m_words[bit / kWordBits] >> (bit % kWordBits) & 1) {
            result = result.Multiply(square).BarrettReduce(nonZeroModulus, mu);
        }
        square = square.Multiply(square).BarrettReduce(nonZeroModulus, mu);
    }
    return result;
}

std::optional<std::vector<uint8_t>> RsaPublicDecrypt(std::span<const uint8_t> exponent,
                                                     std::span<const uint8_t> modulus, std::span<const uint8_t> input) {
    if (exponent.size() > kMaxOperandBytes || modulus.size() > kMaxOperandBytes) return std::nullopt;
    const CBigInteger n(modulus);
    if (n.IsZero() || n.BitLength() > kMaxModulusBits) return std::nullopt;

    const std::span block = input.first(std::min(input.size(), modulus.size()));
    const std::span rest = input.subspan(block.size());
    std::vector<uint8_t> output = CBigInteger(block).ModPow(CBigInteger(exponent), n).ToBytes();
    output.insert(output.end(), rest.begin(), rest.end());
    return output;
}
