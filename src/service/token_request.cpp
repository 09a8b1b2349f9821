#include "service/token_request.h"

#include <algorithm>
#include <cstdint>

#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "service/token_rights.h"

namespace {

constexpr uint32_t kDefaultDurationSeconds = 24 * 60 * 60;

bool Refuse(const char* name) {
    LogDebug("missing valid %s", name);
    return false;
}

bool CopyRequiredStringClaim(const Json::Value& request, Json::Value& claims, const char* name) {
    if (!request[name].isString()) return Refuse(name);
    claims[name] = request[name];
    return true;
}

// A right that is not given is not stored: it gets its default whenever the claims are read.
bool CopyRight(const Json::Value& from, Json::Value& to, const STokenRight& right) {
    if (!from.isMember(right.name)) return true;
    const Json::Value& value = from[right.name];
    if (right.fallback.isArray() && !value.isArray()) return true;

    const auto isText = [](const Json::Value& element) { return element.isString(); };
    if (value.type() != right.fallback.type() || !std::all_of(value.begin(), value.end(), isText)) {
        return Refuse(right.name);
    }
    to[right.name] = value;
    return true;
}

bool CopyRoleClaim(const Json::Value& request, Json::Value& claims) {
    claims["role"] = kRoleUser;
    return CopyRight(request, claims, {"role", kRoleUser}) &&
           std::ranges::find(RoleNames, claims["role"].asString()) != RoleNames.end();
}

bool CopyRightGroups(const Json::Value& request, Json::Value& claims) {
    for (const STokenRightGroup& group : GetTokenRightGroups()) {
        const Json::Value& given = request[group.name];
        if (request.isMember(group.name) && !given.isObject()) return Refuse(group.name);

        Json::Value& granted = claims[group.name] = Json::objectValue;
        for (const STokenRight& right : group.rights) {
            if (!CopyRight(given, granted, right)) return false;
        }
    }
    return true;
}

bool SetLifetime(const Json::Value& request, Json::Value& claims) {
    const Json::Value duration = request.get("duration", kDefaultDurationSeconds);
    if (!duration.isUInt()) return Refuse("duration");

    const int64_t now = UnixTimeSeconds();
    const bool neverExpires = duration.asUInt() == 0;
    claims["iat"] = now;
    claims["expiresIn"] = neverExpires ? 0 : now + duration.asUInt();
    return true;
}

}  // namespace

std::optional<Json::Value> BuildClaimsFromRequest(const Json::Value& request) {
    if (!request.isObject()) return std::nullopt;

    Json::Value claims;
    const bool sound = CopyRequiredStringClaim(request, claims, "username") &&
                       CopyRequiredStringClaim(request, claims, "userid") && CopyRoleClaim(request, claims) &&
                       CopyRight(request, claims, GetAudienceRight()) && CopyRightGroups(request, claims) &&
                       SetLifetime(request, claims);
    if (!sound) return std::nullopt;

    claims["ver"] = kTokenClaimsVersion;
    claims["uid"] = NewUuidString();
    return claims;
}
