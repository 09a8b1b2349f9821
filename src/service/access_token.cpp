#include "service/access_token.h"

#include <json/value.h>

#include <vector>

#include "foundation/base64.h"
#include "foundation/digest.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/token_claims.h"
#include "service/token_policy.h"

namespace {

constexpr std::string_view kHeader = R"({"alg": "HS256", "typ": "JWT"})";
constexpr size_t kPieceCount = 3;

Json::Value MakePayload(const STokenClaims& claims) {
    const Json::Value& claim = claims.ToJson();
    Json::Value payload;
    payload["aud"] = claim["allowedIPDomains"];
    payload["exp"] = claim["expiresIn"];
    payload["iat"] = claim["iat"];
    payload["iss"] = claim["issuer"];
    payload["jti"] = claim["uid"];
    payload["sub"] = Base64EncodeString(Sha256Digest(claims.GetUserId()));
    payload["username"] = claim["username"];
    return payload;
}

// The header is never consulted, so a token cannot choose how it is checked.
bool IsSignatureRight(const std::string& message, const std::string& signature) {
    const std::string key = GetSigningKey();
    const std::string expected = key.empty() ? "" : HmacSha256Base64Url(message, key);
    return !expected.empty() && ConstantTimeEquals(expected, signature);
}

}  // namespace

std::string GetSigningKey() {
    const STokenPolicy policy = GetTokenPolicy();
    return policy.hash.empty() ? "" : policy.signingKey;
}

std::string CreateAccessToken(const STokenClaims& claims) {
    const std::string message =
        Base64EncodeString(kHeader) + '.' + Base64EncodeString(SerializeJson(MakePayload(claims)));
    return message + '.' + HmacSha256Base64Url(message, GetSigningKey());
}

std::optional<Json::Value> VerifyAccessToken(std::string_view token) {
    const std::vector<std::string> pieces = SplitString(token, '.');
    if (pieces.size() != kPieceCount) {
        LogDebug("Invalid token format");
        return std::nullopt;
    }
    if (!IsSignatureRight(pieces[0] + '.' + pieces[1], pieces[2])) {
        LogDebug("illegal token");
        return std::nullopt;
    }

    const std::string text = Base64DecodeToString(pieces[1]);
    const std::optional<Json::Value> payload = ParseJsonString(text, JsonErrors::Quiet);
    if (!payload) {
        LogDebug("failed to parse jwt token json %zu", text.size());
        return std::nullopt;
    }
    if (!payload->isObject() || !(*payload)["jti"].isString()) {
        LogDebug("missing jti filed or jtif field is invalid type");
        return std::nullopt;
    }
    return payload;
}

std::string GetTokenJti(std::string_view token) {
    const std::optional<Json::Value> payload = token.empty() ? std::nullopt : VerifyAccessToken(token);
    return payload ? (*payload)["jti"].asString() : "";
}
