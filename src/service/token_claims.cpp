#include "service/token_claims.h"

#include <json/value.h>

#include <algorithm>
#include <utility>

#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "service/token_rights.h"

namespace {

constexpr const char* kBaseTexts[] = {"ver", "uid", "username", "userid", "issuer"};
constexpr const char* kBaseTimes[] = {"iat", "expiresIn"};

std::string TextOf(const Json::Value& member) {
    return member.isString() ? member.asString() : "";
}

bool HasBaseClaims(const Json::Value& claims) {
    return std::ranges::none_of(kBaseTexts, [&](const char* name) { return TextOf(claims[name]).empty(); }) &&
           std::ranges::all_of(kBaseTimes, [&](const char* name) { return claims[name].isInt64(); });
}

void AddIfMissing(Json::Value& object, const STokenRight& right) {
    if (object.isObject() && !object.isMember(right.name)) object[right.name] = right.fallback;
}

void AddDefaults(Json::Value& claims) {
    AddIfMissing(claims, {"role", kRoleUser});
    AddIfMissing(claims, GetAudienceRight());
    for (const STokenRightGroup& group : GetTokenRightGroups()) {
        AddIfMissing(claims, {group.name, Json::objectValue});
        for (const STokenRight& right : group.rights) {
            AddIfMissing(claims[group.name], right);
        }
    }
}

}  // namespace

STokenClaims::STokenClaims(Json::Value claims) {
    if (claims.isObject()) m_claims = std::make_shared<const Json::Value>(std::move(claims));
}

bool STokenClaims::ValidateBaseClaims() const {
    return HasBaseClaims(ToJson());
}

bool STokenClaims::IsExpired() const {
    const int64_t expiry = GetExpiresIn();
    return expiry != 0 && expiry <= UnixTimeSeconds();
}

int64_t STokenClaims::GetExpiresIn() const {
    const Json::Value& expiry = ToJson()["expiresIn"];
    return expiry.isInt64() ? expiry.asInt64() : 0;
}

std::string STokenClaims::GetUid() const {
    return TextOf(ToJson()["uid"]);
}

std::string STokenClaims::GetUserId() const {
    return TextOf(ToJson()["userid"]);
}

bool STokenClaims::IsSysadmin() const {
    return TextOf(ToJson()["role"]) == kRoleSysAdmin;
}

bool STokenClaims::IsAdmin() const {
    return TextOf(ToJson()["role"]) == kRoleAdmin;
}

bool STokenClaims::HasRight(const char* group, const char* right) const {
    const Json::Value& rights = ToJson()[group];
    return rights.isObject() && rights[right] == true;
}

const Json::Value& STokenClaims::ToJson() const {
    static const Json::Value empty(Json::objectValue);
    return m_claims ? *m_claims : empty;
}

std::string STokenClaims::ToString() const {
    return SerializeJson(ToJson());
}

STokenClaims ParseTokenClaims(std::string_view text) {
    if (text.empty()) return {};
    std::optional<Json::Value> claims = ParseJsonString(text, JsonErrors::Quiet);
    if (!claims || !claims->isObject()) {
        LogDebug("failed to parse token json %zu", text.size());
        return {};
    }
    if (HasBaseClaims(*claims)) AddDefaults(*claims);
    return STokenClaims(std::move(*claims));
}
