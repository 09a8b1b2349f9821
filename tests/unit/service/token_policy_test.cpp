/*
 * Checks how a sealed token policy is read, when it is in force and how the password unlocks it.
 * Seal builds the stored text from a JSON template; the tests then either pass it straight to
 * LoadTokenPolicy or put it into a ServiceHome and restart, since a run keeps the policy that it
 * began with.
 */
#include "service/token_policy.h"

#include <gmock/gmock.h>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/digest.h"
#include "foundation/string_utils.h"
#include "support/service_home.h"

namespace {

// The stored form of a policy in which $HASH and $KEY stand for the password "secret" and the signing key "key".
std::string Seal(std::string json) {
    const std::string digest = Sha256Digest("secret");
    // The signing key is encrypted under a key made from the password's digest, so a policy whose
    // hash is a different one cannot open it.
    const std::string key = AesGcmEncrypt(AsBytes("key"), MakeCipherKey(digest)).value();
    ReplaceAll(json, "$HASH", R"("hash": ")" + Base64EncodeString(digest) + '"');
    ReplaceAll(json, "$KEY", R"("signingKey": ")" + Base64EncodeString(key) + '"');
    return SealTokenPolicy(json);
}

TEST(TokenPolicy, ReadsAPolicyAndPassesOverModulesThatItDoesNotKnow) {
    // Of the four entries only the third counts: 5 and {} name no module, "Server_Control" differs
    // in case, and the last "server_control" holds a text instead of an object.
    const STokenPolicy policy = LoadTokenPolicy(Seal(R"({
        $HASH, $KEY, "requireUnlock": true, "global": {"token_policy": "optional"},
        "modules": [5, {}, {"server_control": {"token_policy": "required"}},
                    {"Server_Control": {"token_policy": "optional"}, "server_control": "optional"}]})"));

    EXPECT_TRUE(policy.IsUnlocked());
    EXPECT_EQ(policy.tokenPolicy, "optional");
    EXPECT_EQ(policy.signingKey, "key");
    EXPECT_TRUE(policy.requireUnlock);
    EXPECT_THAT(policy.modules, testing::ElementsAre(std::pair(TokenModule::ServerControl, "required")));
}

TEST(TokenPolicy, IsNotInForceWithoutASettingOrAKnownMode) {
    // An empty "global" object leaves the policy out of force, whereas a missing one locks the
    // service in the next test. The mode is compared with its case, so "Required" is unknown.
    for (const std::string& setting : {std::string(), Seal(R"({$HASH, $KEY, "global": {}})"),
                                       Seal(R"({$HASH, $KEY, "global": {"token_policy": "Required"}})")}) {
        const STokenPolicy policy = LoadTokenPolicy(setting);
        EXPECT_FALSE(policy.IsInForce());
    }
}

TEST(TokenPolicy, ASettingThatCannotBeUsedLocksTheServiceForGood) {
    const ServiceHome home;
    const std::string sound = Seal(R"({$HASH, $KEY, "global": {"token_policy": "optional"}})");
    const std::string settings[] = {
        "not a policy",
        sound.substr(0, sound.size() - 4),
        Seal("[]"),
        Seal(std::string(5000, '[')),
        Seal(R"({$HASH, "global": {"token_policy": "optional"}})"),
        Seal(R"({"hash": "b3RoZXI=", $KEY, "global": {"token_policy": "optional"}})"),
        Seal(R"({$HASH, $KEY})"),
        Seal(R"({$HASH, $KEY, "global": "optional"})"),
        Seal(R"({$HASH, $KEY, "global": {"token_policy": []}})"),
        Seal(R"({$HASH, $KEY, "global": {"token_policy": "optional"}, "modules": {}})"),
    };
    for (const std::string& setting : settings) {
        // Shows the index of the failing setting, as the texts themselves are sealed.
        SCOPED_TRACE(&setting - settings);
        home.Set("Auth", setting);
        home.Restart();

        EXPECT_EQ(GetTokenPolicy().tokenPolicy, "required");
        // Even the right password does not unlock a policy that could not be read.
        EXPECT_TRUE(CheckSysadminPassword("secret").IsLocked());
    }
}

TEST(TokenPolicy, ThePasswordUnlocksItUntilTheRunEnds) {
    const ServiceHome home;
    home.SetTokenPolicy({.password = "secret", .startsLocked = true});

    EXPECT_TRUE(CheckSysadminPassword("wrong").IsLocked());
    EXPECT_TRUE(GetTokenPolicy().IsLocked());
    EXPECT_TRUE(CheckSysadminPassword("secret").IsUnlocked());
    // A wrong password gets an answer that is not unlocked, but it does not lock the running
    // service again.
    EXPECT_FALSE(CheckSysadminPassword("wrong").IsUnlocked());
    EXPECT_TRUE(GetTokenPolicy().IsUnlocked());

    home.Restart();
    EXPECT_TRUE(GetTokenPolicy().IsLocked());
    home.Set("Auth", "");
    EXPECT_TRUE(GetTokenPolicy().IsLocked()) << "an edit acts only on the next run";
}

}  // namespace
