// Makes the text of the "Auth" setting, for the administration tool. The text is enciphered under the installation's
// key, so it is of use only in the home in which it was made.
#pragma once

#include <string>
#include <string_view>

struct STokenPolicyOptions {
    std::string password;
    std::string mode = "required";
    std::string serverControlMode = {};  // empty: the policy does not name that module
    bool startsLocked = false;           // keep no digest: each run needs the password before any token works
    bool requireUnlock = false;          // a login also hands the digest to the host
};

// A policy with a new signing key, which ends every earlier token. Empty on failure.
std::string MakeTokenPolicySetting(const STokenPolicyOptions& options);

// The stored form of a policy's JSON text. Empty on failure.
std::string SealTokenPolicy(std::string_view json);
