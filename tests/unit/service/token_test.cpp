/*
 * Checks the life of an access token from claims to text, to an encrypted file and back. Claims
 * and Request build the input from valid base members that a test can override, and Sign builds
 * tokens independently of the service, to compare with or to forge. The Tokens fixture starts with
 * a locked policy, so a test that needs the signing key calls LogIn first, which also stores a
 * sysadmin token. Resolving a token needs both that key and the file stored under the token's
 * identifier.
 */
#include <gmock/gmock.h>
#include <json/value.h>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/clock.h"
#include "foundation/compression.h"
#include "foundation/digest.h"
#include "foundation/folders.h"
#include "foundation/json.h"
#include "service/access_token.h"
#include "service/token_store.h"
#include "support/service_home.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The first part of the tokens made here. It also serves to recognise a token that has got into
// the log.
constexpr char kEncodedHeader[] = "eyJhbGciOiAiSFMyNTYiLCAidHlwIjogIkpXVCJ9";

// A JSON object of the base members and further ones, which replace base members of the same name.
Json::Value With(const std::string& base, const std::string& members) {
    // The comma is added only before further members, since strict JSON allows none before the
    // closing brace.
    return ParseJsonStrict('{' + base + (members.empty() ? "" : ",") + members + '}').value();
}

Json::Value Request(const std::string& members = {}) {
    return With(R"("username": "Ann", "userid": "ann")", members);
}

STokenClaims Claims(const std::string& members = {}) {
    const char base[] =
        R"("ver": "1.0", "uid": "u-1", "username": "Ann", "userid": "abc", "issuer": "i", "iat": 5, "expiresIn": 0)";
    return ParseTokenClaims(SerializeJson(With(base, members)));
}

std::string Sign(const std::string& payload, const std::string& key) {
    // The signature covers the header, the dot and the encoded payload, so a change to any of them
    // breaks it.
    const std::string message = std::string(kEncodedHeader) + '.' + Base64EncodeString(payload);
    return message + '.' + HmacSha256Base64Url(message, key);
}

TEST(TokenClaims, ValidClaimsGetTheRightsThatTheyDoNotName) {
    const STokenClaims claims = Claims(R"("scannerManagement": {"allowListScanners": false})");

    EXPECT_TRUE(claims.ValidateBaseClaims());
    EXPECT_FALSE(claims.CanListScanners());
    // The one right that was named stays false, while the others and the role are filled in.
    EXPECT_EQ(claims.ToString(),
              R"({"allowedIPDomains":[],)"
              R"("documentManagement":{"allowCreateDocuments":true,"defaultPassword":"","requirePassword":true},)"
              R"("expiresIn":0,"iat":5,"imageCaptureAppManagement":{"allowLaunchApp":true,"allowedRemoteUrls":[]},)"
              R"("issuer":"i","role":"user","scannerManagement":{"allowListScanners":false,"allowLockScanners":true,)"
              R"("allowScanFromAllScanners":true,"allowedScanners":[]},)"
              R"("uid":"u-1","userid":"abc","username":"Ann","ver":"1.0"})");
}

TEST(TokenClaims, MalformedClaimsAreInvalidAndGrantNothing) {
    // Rights that are merely absent are granted by default, so a failed parse or a bad base member
    // has to withhold them expressly.
    for (const STokenClaims& claims : {ParseTokenClaims(""), ParseTokenClaims("{"), ParseTokenClaims("[1]"),
                                       Claims(R"("iat": 1.5)"), Claims(R"("username": "")"), Claims(R"("uid": [])")}) {
        EXPECT_FALSE(claims.ValidateBaseClaims()) << claims.ToString();
        EXPECT_FALSE(claims.CanListScanners()) << claims.ToString();
    }
    // A section of the wrong type grants nothing, unlike a section that is absent.
    EXPECT_FALSE(Claims(R"("scannerManagement": 7)").CanListScanners());
    EXPECT_FALSE(Claims(R"("role": "Admin")").IsAdmin());
}

TEST(TokenClaims, ExpireAtTheirSecondUnlessItIsZero) {
    const auto expiringAt = [](int64_t time) { return Claims(R"("expiresIn": )" + std::to_string(time)); };

    EXPECT_FALSE(expiringAt(0).IsExpired());
    // The second of expiry itself already counts as expired; a clock that ticks on between the two
    // calls changes nothing.
    EXPECT_TRUE(expiringAt(UnixTimeSeconds()).IsExpired());
    EXPECT_FALSE(expiringAt(UnixTimeSeconds() + 86400).IsExpired());
}

class Tokens : public testing::Test {
protected:
    // While the policy is locked its signing key is empty, so tests can check that state before
    // they log in.
    Tokens() { m_home.SetTokenPolicy({.password = "secret", .startsLocked = true}); }

    static STokenClaims LogIn() { return CreateSysadminToken(3600, "secret"); }

    ServiceHome m_home{{{"LogLevel", "30"}}};
};

TEST_F(Tokens, TheTextIsAPaddedJsonWebToken) {
    LogIn();
    // The claims take other names in the token: "expiresIn" becomes "exp", "issuer" becomes "iss"
    // and "uid" becomes "jti". The role is left out, and the user id "abc" does not appear as it
    // was given.
    const char payload[] = R"({"aud":["a.test"],"exp":0,"iat":5,"iss":"i","jti":"u-1",)"
                           R"("sub":"ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=","username":"Ann"})";

    const std::string token = CreateAccessToken(Claims(R"("allowedIPDomains": ["a.test"])"));

    EXPECT_EQ(token, Sign(payload, GetSigningKey()));
    EXPECT_EQ(GetTokenJti(token), "u-1");
}

TEST_F(Tokens, ForgeriesDoNotVerify) {
    const std::string payload = R"({"jti":"u-1"})";
    // Anyone can sign with an empty key, so such a signature must not pass while the policy is
    // locked.
    EXPECT_FALSE(VerifyAccessToken(Sign(payload, ""))) << "the empty key of a locked policy";

    LogIn();
    const std::string genuine = Sign(payload, GetSigningKey());
    const std::string message = genuine.substr(0, genuine.rfind('.'));
    // Shows that the token passes unaltered, so that each refusal below comes from its one change.
    ASSERT_TRUE(VerifyAccessToken(genuine));
    // The first six have a missing, cut or displaced part and the seventh the wrong key. The last
    // three are signed correctly, but their payload is not an object with a text as "jti".
    for (const std::string& token :
         {message, message + '.', message + "..", genuine + ".x", genuine.substr(0, genuine.size() - 1), 'x' + genuine,
          Sign(payload, "other"), Sign("{", GetSigningKey()), Sign("[]", GetSigningKey()),
          Sign(R"({"jti":1})", GetSigningKey())}) {
        EXPECT_FALSE(VerifyAccessToken(token)) << token;
    }
}

TEST_F(Tokens, ALoginIsStoredAndResolvesUntilItsFileIsDeleted) {
    EXPECT_FALSE(CreateSysadminToken(3600, "wrong").ValidateBaseClaims());
    const STokenClaims issued = LogIn();
    const std::string token = CreateAccessToken(issued);
    EXPECT_TRUE(issued.IsSysadmin());
    EXPECT_EQ(issued.GetExpiresIn(), issued.ToJson()["iat"].asInt64() + 3600);

    const std::string blob = ReadTestFile(GetTokenFilePath(issued.GetUid()));
    // The file is compressed first and encrypted with the signing key afterwards, so reading it
    // goes the other way. The rights are not stored, as they were not named.
    const std::string frame = AesGcmDecryptWithKey(AsBytes(blob), GetSigningKey()).value();
    EXPECT_THAT(ParseJsonStrict(CZSTDWrapper::DecompressToString(AsBytes(frame))).value().getMemberNames(),
                testing::ElementsAre("expiresIn", "iat", "issuer", "role", "uid", "userid", "username", "ver"));

    m_home.Restart();
    // The token and its file are unchanged, but the locked policy gives no key to check them with.
    // The next login brings the same key back, and the old token resolves again.
    EXPECT_FALSE(ResolveAccessToken(token).ValidateBaseClaims()) << "locked again";
    LogIn();
    EXPECT_EQ(ResolveAccessToken(token).ToString(), issued.ToString());

    EXPECT_TRUE(DeleteTokenFile(issued.GetUid()));
    EXPECT_FALSE(DeleteTokenFile(issued.GetUid()));
    EXPECT_FALSE(ResolveAccessToken(token).ValidateBaseClaims());
    EXPECT_THAT(m_home.ReadLog(), Not(HasSubstr(kEncodedHeader)));
}

TEST_F(Tokens, ADamagedFileOrANewPolicyEndsAToken) {
    const std::string damaged = LogIn().GetUid();
    const std::string outdated = LogIn().GetUid();

    std::string blob = ReadTestFile(GetTokenFilePath(damaged));
    // One flipped bit is enough, because AES-GCM authenticates the whole content.
    blob.back() ^= 1;
    WriteTestFile(GetTokenFilePath(damaged), blob);
    EXPECT_FALSE(LoadClaimsByJti(damaged).ValidateBaseClaims());
    EXPECT_TRUE(LoadClaimsByJti(outdated).ValidateBaseClaims());

    // The password is the same as before, yet setting the policy anew ends the tokens issued under
    // the old one.
    m_home.SetTokenPolicy({.password = "secret"});
    EXPECT_FALSE(LoadClaimsByJti(outdated).ValidateBaseClaims());
}

TEST_F(Tokens, AnIdentifierNamesAFileOnlyInsideTheTokenFolder) {
    const std::string jti = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The identifier itself is the file name, in a one-letter folder that differs between
    // identifiers: "n" for this one and "f" for "abc".
    EXPECT_EQ(GetTokenFilePath(jti), m_home.Path(".token\\n\\" + jti));
    EXPECT_EQ(GetTokenFilePath("abc"), m_home.Path(".token\\f\\abc"));

    // From a folder such as .token\f, the two steps up would lead to the home folder and its
    // configuration file. The next line shows that the file is still there.
    EXPECT_FALSE(DeleteTokenFile("..\\..\\ZTConfiguration.ini"));
    EXPECT_NE(ReadTokenPolicySetting(), "");
}

TEST_F(Tokens, ARoleIsGrantedOnlyFromAbove) {
    LogIn();
    // Only a sysadmin may create its own rank; an admin can create users but no further admin, and
    // a user can create nobody.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"sysadmin", "sysadmin", true}, {"sysadmin", "admin", true}, {"admin", "sysadmin", false},
        {"admin", "admin", false},      {"admin", "user", true},     {"user", "user", false},
    };
    const auto role = [](const std::string& name) { return R"("role": ")" + name + '"'; };
    for (const auto& [creator, wanted, granted] : cases) {
        const SUserTokenResult result = CreateUserToken(Claims(role(creator)), Request(role(wanted)));
        EXPECT_EQ(result.claims.ValidateBaseClaims(), granted) << creator << " for " << wanted;
        EXPECT_EQ(result.denied, !granted) << creator << " for " << wanted;
    }
}

TEST_F(Tokens, ARequestGivesOnlyWhatItMay) {
    const Json::Value request = Request(R"(
        "issuer": "me", "uid": "mine", "expiresIn": 1, "extra": 1, "duration": 0, "allowedIPDomains": "a.test",
        "scannerManagement": {"allowListScanners": false, "allowedScanners": ["one"], "extra": 1})");

    const STokenClaims issued = CreateUserToken(LogIn(), request).claims;

    const Json::Value stored = LoadClaimsByJti(issued.GetUid()).ToJson();
    // The issuer comes from the creator's claims and the identifier is made by the service,
    // whatever the request says.
    EXPECT_EQ(stored["issuer"], "sysadmin");
    EXPECT_EQ(stored["role"], "user");
    EXPECT_NE(stored["uid"], "mine");
    // A duration of 0 gives a token without expiry, since 0 stands for no end. Without a duration
    // the token lasts 86,400 seconds, one day.
    EXPECT_EQ(stored["expiresIn"], 0);
    EXPECT_EQ(stored["allowedIPDomains"], Json::Value(Json::arrayValue));
    EXPECT_EQ(stored["scannerManagement"]["allowedScanners"][0], "one");
    EXPECT_FALSE(issued.CanListScanners());
    EXPECT_THAT(issued.ToString(), Not(HasSubstr("extra")));

    const Json::Value byDefault = CreateUserToken(LogIn(), Request()).claims.ToJson();
    EXPECT_EQ(byDefault["expiresIn"].asInt64() - byDefault["iat"].asInt64(), 86400);
}

TEST_F(Tokens, AMalformedRequestLeavesNoFile) {
    // This policy does not start locked, so no login is needed, which would leave a file of its
    // own in the folder checked at the end.
    m_home.SetTokenPolicy({.password = "secret"});
    // The highest role, so that no request fails for lack of rank: a malformed one must give empty
    // claims without being marked as denied.
    const STokenClaims creator = Claims(R"("role": "sysadmin")");
    for (const Json::Value& request : {
             Json::Value(Json::arrayValue),
             With(R"("username": "Ann")", ""),
             Request(R"("username": "")"),
             Request(R"("role": "root")"),
             Request(R"("role": null)"),
             Request(R"("allowedIPDomains": ["a", 1])"),
             Request(R"("documentManagement": [])"),
             Request(R"("documentManagement": {"defaultPassword": 1})"),
             Request(R"("imageCaptureAppManagement": {"allowLaunchApp": 1})"),
             Request(R"("duration": -1)"),
             Request(R"("duration": 1.5)"),
             Request(R"("duration": "60")"),
         }) {
        const SUserTokenResult result = CreateUserToken(creator, request);
        EXPECT_EQ(result.claims.ToString(), "{}") << SerializeJson(request);
        EXPECT_FALSE(result.denied) << SerializeJson(request);
    }
    EXPECT_TRUE(ListFolder(m_home.Path(".token")).empty());
}

}  // namespace
