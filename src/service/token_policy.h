// The token policy: whether requests need an access token, and the secrets with which tokens are made.
//
// It is read from the "Auth" setting on first use and never again. It is in one of three states:
//   not in force   no setting, or a mode other than "optional" and "required"
//   locked         in force, but the signing key is still enciphered: the administrator's password unlocks it
//   unlocked       tokens can be issued and verified
// A setting that is present but unusable gives a policy that is required and locked for good, never an open service.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

enum class TokenModule : int32_t { ServerControl = 0 };

constexpr bool IsTokenPolicyOptional(std::string_view mode) {
    return mode == "optional";
}

constexpr bool IsTokenPolicyRequired(std::string_view mode) {
    return mode == "required";
}

struct STokenPolicy {
    std::string hash;        // raw SHA-256 of the administrator's password; empty while locked
    std::string signingKey;  // enciphered under that digest while locked
    std::string type;
    std::string tokenPolicy;  // the mode of the service as a whole
    std::map<TokenModule, std::string> modules;
    bool requireUnlock = false;

    bool IsInForce() const { return IsTokenPolicyOptional(tokenPolicy) || IsTokenPolicyRequired(tokenPolicy); }
    bool IsLocked() const { return IsInForce() && hash.empty(); }
    bool IsUnlocked() const { return IsInForce() && !hash.empty(); }
};

// A copy of the process's policy.
STokenPolicy GetTokenPolicy();

// The policy that the text of an "Auth" setting describes.
STokenPolicy LoadTokenPolicy(std::string_view setting);

// The policy when the password is the administrator's, which unlocks it for the rest of the run. Any other password
// gives a policy that is not unlocked.
STokenPolicy CheckSysadminPassword(std::string_view password);
