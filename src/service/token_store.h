// Issues access tokens and keeps their claims, one enciphered file for each token identifier ("jti").
//
// Every failure gives empty claims, which `ValidateBaseClaims` refuses. Whether claims have expired is for the caller
// to test. Nothing can be issued or read while the token policy is not unlocked. Any thread may call.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "service/token_claims.h"

// The login of the built-in administrator.
STokenClaims CreateSysadminToken(int32_t durationSeconds, std::string_view password);

struct SUserTokenResult {
    STokenClaims claims;
    bool denied = false;  // the request was sound, but the creator's role may not grant the role that it names
};

// A token for another holder. The caller has checked that the creator's claims are valid and current.
SUserTokenResult CreateUserToken(const STokenClaims& creator, const Json::Value& request);

// The stored claims of a presented token.
STokenClaims ResolveAccessToken(std::string_view token);

// Whether the token of claims that were resolved earlier has been deleted since. What a token opened (a job, a page's
// session) keeps only its claims, so every later request that relies on them must ask this, as it tests expiry.
bool IsTokenRevoked(const STokenClaims& claims);

STokenClaims LoadClaimsByJti(std::string_view jti);

// Failure leaves the reason in the thread's last error.
bool DeleteTokenFile(std::string_view jti);

// Empty unless the identifier consists of letters, digits and hyphens.
std::string GetTokenFilePath(std::string_view jti);
