// The text of an access token: a JSON Web Token, signed with HS256 under the policy's signing key.
//
// A token only identifies its claims; rights and expiry are decided on the stored claims (service/token_store.h).
// Unlike the standard form, header and payload are in padded standard Base64, as existing clients expect.
#pragma once

#include <json/forwards.h>

#include <optional>
#include <string>
#include <string_view>

class STokenClaims;

// Empty while the policy is absent or locked; no token verifies then.
std::string GetSigningKey();

std::string CreateAccessToken(const STokenClaims& claims);

// The payload of a token that is rightly signed and has a "jti".
std::optional<Json::Value> VerifyAccessToken(std::string_view token);

// The identifier of a token that verifies; else empty.
std::string GetTokenJti(std::string_view token);
