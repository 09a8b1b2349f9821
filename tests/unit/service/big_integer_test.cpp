#include "service/big_integer.h"

#include <gmock/gmock.h>
#include <openssl/bn.h>

#include <random>

#include "foundation/handles.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Reference = UniqueResource<BIGNUM*, ::BN_free>;

Reference ToReference(const Bytes& bytes = {}) {
    return Reference(::BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

Bytes ToBytes(const Reference& number) {
    Bytes bytes(BN_num_bytes(number.get()));
    ::BN_bn2bin(number.get(), bytes.data());
    return bytes;
}

// Mostly of the words at which carries and quotient estimates go wrong; uniform numbers hardly ever hit those.
Bytes AwkwardNumber(std::mt19937& random, size_t maxWords) {
    Bytes bytes;
    for (size_t words = 1 + random() % maxWords; words > 0; --words) {
        const uint32_t choices[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, uint32_t(random())};
        const uint32_t word = choices[random() % std::size(choices)];
        for (const int shift : {24, 16, 8, 0}) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return bytes;
}

TEST(BigInteger, AgreesWithOpenSsl) {
    const UniqueResource<BN_CTX*, ::BN_CTX_free> context(::BN_CTX_new());
    std::mt19937 random(1);
    for (int round = 0; round < 5000; ++round) {
        SCOPED_TRACE(round);
        const Bytes a = AwkwardNumber(random, 10);
        const Bytes exponent = AwkwardNumber(random, 2);
        const Bytes m = AwkwardNumber(random, 5);
        if (CBigInteger(m).IsZero()) continue;

        const Reference quotient = ToReference(), remainder = ToReference(), power = ToReference();
        ::BN_div(quotient.get(), remainder.get(), ToReference(a).get(), ToReference(m).get(), context.get());
        ::BN_mod_exp(power.get(), ToReference(a).get(), ToReference(exponent).get(), ToReference(m).get(),
                     context.get());

        const CBigInteger::Division division = CBigInteger(a).Divide(CBigInteger(m));
        ASSERT_EQ(division.quotient.ToBytes(), ToBytes(quotient));
        ASSERT_EQ(division.remainder.ToBytes(), ToBytes(remainder));
        ASSERT_EQ(CBigInteger(a).ModPow(CBigInteger(exponent), CBigInteger(m)).ToBytes(), ToBytes(power));
    }
}

TEST(BigInteger, RsaTransformsOneBlockAndRefusesUnusableKeys) {
    const std::tuple<Bytes, Bytes, Bytes, std::optional<Bytes>> cases[] = {
        // The textbook key: n = 3233, d = 2753.
        {{0x0A, 0xC1}, {0x0C, 0xA1}, {0x0A, 0xE6}, Bytes{65}},
        {{3}, {0x21}, {0x04, 0xAA, 0xBB}, Bytes{0x1F, 0xAA, 0xBB}},
        {{1}, {0x21}, {0x25}, Bytes{0x04}},
        {{3}, {0x21}, {0x00}, Bytes{}},
        {{3}, {0, 0}, {0x04}, std::nullopt},
        {{3}, Bytes(2048, 0xFF), {0x04}, std::nullopt},
    };
    for (const auto& [exponent, modulus, input, output] : cases) {
        EXPECT_EQ(RsaPublicDecrypt(exponent, modulus, input), output);
    }
}

}  // namespace
