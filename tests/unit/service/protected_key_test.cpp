#include "service/protected_key.h"

#include <gmock/gmock.h>
#include <zlib.h>

#include "foundation/base64.h"
#include "foundation/string_utils.h"
#include "test_keys.h"

namespace {

const std::string kBegin = "-----BEGIN HALVORINE PRIVATE KEY-----0000";
const std::string kEnd = "-----End HALVORINE PRIVATE KEY-----";

// With the exponent 1 the RSA step changes nothing, so files can be made by hand.
const SRsaPublicKey kIdentity{Base64EncodeString(std::string(256, '\xFF')), "AQ=="};

std::string Payload(const std::string& content, uint32_t statedSize) {
    std::string stream(1000, '\0');
    uLongf size = stream.size();
    ::compress(AsMutableBytes(stream).data(), &size, AsBytes(content).data(), content.size());
    return std::string(AsText(BytesOf(statedSize))) + stream.substr(0, size);
}

std::string File(const std::string& payload, int lengthError = 0) {
    const std::string length = FormatString("%04d", static_cast<int>(payload.size()) + lengthError);
    return kBegin + '\n' + length + Base64EncodeString(payload) + '\n' + kEnd;
}

TEST(ProtectedKey, ReadsTheFileFormatAndTrustsNoLengthInIt) {
    const std::string payload = Payload("unused0003keyrest", 17);
    const std::pair<std::string, const char*> cases[] = {
        {File(payload), "key"},
        {std::string(27, '#') + File(payload), "key"},
        {File(payload, 4), "key"},
        {File(payload, 5), ""},
        {File(payload, -1000), ""},
        {File(Payload("unused9999key", 13)), "key"},
        {File(Payload("unused-001key", 13)), ""},
        {File(Payload("unused0", 7)), ""},
        {File(Payload("unused0003key", 12)), ""},
        {File(Payload("unused0003key", 0xFFFFFFFF)), ""},
        {kBegin + "\n0003AAAA            \n" + kEnd, ""},
        {kBegin + kEnd, ""},
        {kBegin, ""},
        {"plain PEM", "plain PEM"},
    };
    for (const auto& [file, key] : cases) {
        EXPECT_EQ(ReadProtectedKeyText(file, kIdentity), key) << file;
    }
    EXPECT_EQ(LoadProtectedKeyFile("C:\\missing.key"), std::nullopt);
}

TEST(ProtectedKey, OpensOnlyWithThePublicHalfOfTheKeyThatMadeIt) {
    const std::string maker = ToPem(NewRsaKey());
    const SRsaPublicKey stranger = MakeProtectedKey("x", ToPem(NewRsaKey())).value().opener;

    // The elliptic key's stream is shorter than one RSA block.
    for (const std::string& key : {ToPem(NewRsaKey()), ToPem(NewEllipticKey())}) {
        const SProtectedKey made = MakeProtectedKey(key, maker).value();
        EXPECT_EQ(ReadProtectedKeyText(made.fileContent, made.opener), key);
        EXPECT_EQ(ReadProtectedKeyText(made.fileContent, stranger), "");
        EXPECT_EQ(ReadProtectedKeyText(made.fileContent, {}), "");
    }
    EXPECT_FALSE(MakeProtectedKey("x", ToPem(NewRsaKey(1024))));
    EXPECT_FALSE(MakeProtectedKey("x", ToPem(NewEllipticKey())));
}

}  // namespace
