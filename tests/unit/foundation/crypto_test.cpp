#define OPENSSL_SUPPRESS_DEPRECATED  // its Blowfish is the reference for ours

#include <gmock/gmock.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <thread>

#include "foundation/blowfish.h"
#include "foundation/cipher.h"
#include "foundation/digest.h"
#include "foundation/md5.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "support/heap_blocks.h"
#include "support/temp_folder.h"

using namespace std::literals;

namespace {

constexpr size_t kPiece = 1 << 20;
constexpr CipherTweak kTweak = {1, 2, 3};

// One data unit, with a context of its own.
std::string ReferenceXts(std::string_view plain, std::string_view key) {
    std::string out(plain.size(), '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const ScopeExit release([&] { EVP_CIPHER_CTX_free(context); });
    EVP_EncryptInit(context, key.size() == 32 ? EVP_aes_128_xts() : EVP_aes_256_xts(), AsBytes(key).data(),
                    kTweak.data());
    int length = 0;
    EVP_EncryptUpdate(context, AsMutableBytes(out).data(), &length, AsBytes(plain).data(), plain.size());
    return out;
}

TEST(AesXts, EnciphersInPlaceInPiecesAndJoinsAShortTail) {
    const std::vector<size_t> layouts[] = {{16},         {21},         {kPiece, kPiece},
                                           {kPiece, 16}, {kPiece + 1}, {kPiece, kPiece + 15}};
    for (const std::string& key : {NoiseBytes(32), NoiseBytes(64), NoiseBytes(32, 2)}) {
        for (const auto& pieces : layouts) {
            SCOPED_TRACE(testing::PrintToString(pieces));
            std::string plain;
            std::string expected;
            for (const size_t length : pieces) {
                const std::string piece = NoiseBytes(length, plain.size());
                plain += piece;
                expected += ReferenceXts(piece, key);
            }
            std::string data = plain;
            ASSERT_TRUE(AesXtsEncrypt(AsBytes(data), AsMutableBytes(data), AsBytes(key), kTweak));
            EXPECT_TRUE(data == expected);
            ASSERT_TRUE(AesXtsDecrypt(AsBytes(data), AsMutableBytes(data), AsBytes(key), kTweak));
            EXPECT_TRUE(data == plain);
        }
    }
}

TEST(AesXts, RefusesShortDataAndBadKeys) {
    std::array<uint8_t, 16> data{};
    const std::string key = NoiseBytes(32);
    const MutableByteView tooShort = std::span(data).first(15);
    EXPECT_FALSE(AesXtsEncrypt(tooShort, tooShort, AsBytes(key), kTweak));
    EXPECT_FALSE(AesXtsEncrypt(data, tooShort, AsBytes(key), kTweak));
    EXPECT_FALSE(AesXtsEncrypt(data, data, AsBytes(key).first(16), kTweak));
    EXPECT_TRUE(AesXtsEncrypt(data, data, AsBytes(key), kTweak));
}

TEST(AesGcm, ReadsThePublishedVector) {
    // Test case 14 of the GCM paper: key, IV and plaintext all zero.
    const std::string blob = std::string(12, '\0') +
                             "\xCE\xA7\x40\x3D\x4D\x60\x6B\x6E\x07\x4E\xC5\xD3\xBA\xF3\x9D\x18" +
                             "\xD0\xD1\xC8\xA7\x99\x99\x6B\xF0\x26\x5B\x98\xB5\xD4\x8A\xB9\x19";
    EXPECT_EQ(AesGcmDecrypt(AsBytes(blob), CipherKey{}), std::string(16, '\0'));
}

TEST(AesGcm, UsesAFreshIvAndNoticesAnyChange) {
    const std::string keyText(40, 'k');
    const CipherKey key = MakeCipherKey(keyText.substr(0, 32));
    const std::string blob = AesGcmEncrypt(AsBytes("record"), key).value();
    EXPECT_NE(AesGcmEncrypt(AsBytes("record"), key), blob);

    for (size_t i = 0; i < blob.size(); ++i) {
        std::string damaged = blob;
        damaged[i] ^= 1;
        EXPECT_FALSE(AesGcmDecrypt(AsBytes(damaged), key)) << i;
        EXPECT_FALSE(AesGcmDecrypt(AsBytes(blob).first(i), key)) << i;
    }
    EXPECT_FALSE(AesGcmDecryptWithKey(AsBytes(blob), "k"));
    EXPECT_EQ(AesGcmDecryptWithKey(AsBytes(blob), keyText), "record");
}

TEST(Digests, MatchThePublishedVectors) {
    EXPECT_EQ(BytesToHex(AsBytes(Sha256Digest("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_THAT(Sha512StringHex(""), testing::AllOf(testing::StartsWith("cf83e1357eefb8bd"), testing::SizeIs(128)));
    EXPECT_EQ(HmacSha256Base64Url("what do ya want for nothing?", "Jefe"),
              "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM");
    EXPECT_EQ(HmacSha256Base64Url({}, {}), "thNnmggU2ex3L5XXeMNfxf8Wl8STcVZTxscSFEKSxa0");
    EXPECT_EQ(BytesToHex(CMD5::Of(AsBytes("abc")), HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Digests, AFileIsDigestedWhole) {
    const TempFolder folder;
    const std::string content = NoiseBytes(600'000);
    EXPECT_EQ(Sha512FileHex(folder.Write("é.bin", content)), Sha512StringHex(content));
    EXPECT_EQ(Sha512FileHex(folder / "missing"), "");
}

TEST(Digests, APrefixOfASecretIsNotTheSecret) {
    EXPECT_TRUE(ConstantTimeEquals("se\0cret"sv, "se\0cret"sv));
    EXPECT_FALSE(ConstantTimeEquals("se\0cret"sv, "se\0crex"sv));
    EXPECT_FALSE(ConstantTimeEquals("sec", "secret"));
}

TEST(RandomBytes, AThreadThatEndsTakesItsGeneratorAlong) {
    constexpr ptrdiff_t kThreads = 50;
    const ptrdiff_t left = BlocksLeftByThreads(kThreads, [] {
        std::array<uint8_t, 16> bytes{};
        EXPECT_TRUE(RandomBytes(bytes));
    });
    EXPECT_LT(left, kThreads);
}

TEST(Md5, AgreesWithOpenSslAcrossBlockBoundaries) {
    CMD5 md5;
    for (size_t length = 0; length <= 200; ++length) {
        const std::string bytes = NoiseBytes(length);
        CMD5::Digest expected;
        ASSERT_TRUE(EVP_Digest(bytes.data(), length, expected.data(), nullptr, EVP_md5(), nullptr));
        md5.Update(AsBytes(bytes).first(length / 3));
        md5.Update(AsBytes(bytes).subspan(length / 3));
        EXPECT_EQ(md5.Final(), expected) << length;
    }
}

TEST(Blowfish, MatchesThePublishedVector) {
    CBlowfish blowfish;
    EXPECT_FALSE(blowfish.Initialize({}));
    ASSERT_TRUE(blowfish.Initialize(std::array<uint8_t, 8>{}));
    uint32_t left = 0;
    uint32_t right = 0;
    blowfish.EncryptBlock(left, right);
    EXPECT_EQ(left, 0x4EF99745u);
    EXPECT_EQ(right, 0x6198DD78u);
}

TEST(Blowfish, EnciphersLittleEndianHalvesWithZeroPadding) {
    for (const size_t keySize : {1, 5, 56, 70}) {
        const std::string key = NoiseBytes(keySize);
        BF_KEY schedule;
        BF_set_key(&schedule, std::min<int>(keySize, 56), AsBytes(key).data());
        std::array<BF_LONG, 4> expected{};
        std::memcpy(expected.data(), "0123456789", 10);
        BF_encrypt(&expected[0], &schedule);
        BF_encrypt(&expected[2], &schedule);

        CBlowfish blowfish;
        ASSERT_TRUE(blowfish.Initialize(AsBytes(key)));
        std::string data = "0123456789unused";
        EXPECT_EQ(blowfish.Encrypt(AsBytes(data).first(10), AsMutableBytes(data)), 16u);
        EXPECT_EQ(data, AsText(BytesOf(expected))) << keySize;
    }
}

}  // namespace
