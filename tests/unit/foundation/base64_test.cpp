#include "foundation/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "support/temp_folder.h"

using namespace std::literals;

namespace {

TEST(Base64, AgreesWithOpenSslAtEveryLength) {
    for (const size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 100'000}) {
        const std::string bytes = NoiseBytes(length);
        std::string expected(2 * length + 5, '\0');
        expected.resize(EVP_EncodeBlock(AsMutableBytes(expected).data(), AsBytes(bytes).data(), length));

        EXPECT_TRUE(Base64EncodeString(bytes) == expected) << length;
        EXPECT_TRUE(Base64DecodeToString(expected) == bytes) << length;
        EXPECT_TRUE(AsText(Base64DecodeToBlock(expected)) == bytes) << length;
    }
    EXPECT_EQ(Base64UrlEncode(AsBytes("\xFB\xFF")), "-_8");
}

TEST(Base64, DecodesLeniently) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" YW\r\nJj\tYWJj\a\n", "abcabc"},
        {"YQ", "a"},
        {"YQ=", "a"},
        {"YWJjY", "abc"},
        {"\xD9WJj", "abc"},
        {"YQ==YWJj", "a\0\0a"sv},
        {"YQ\xBD\xBD", "a\0\0"sv},
        {"!!-_", "\xFB\xEF\xBE"},
        {"=AAA", "\xFC\0"sv},
        {"========", ""},
        {"YWJj\0YWJj"sv, "abc"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(Base64DecodeToString(text), bytes) << text;
    }
}

}  // namespace
