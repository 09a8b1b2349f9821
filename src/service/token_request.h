// Turns an administrator's request for a token into claims.
#pragma once

#include <json/value.h>

#include <optional>

// The holder's names, role and rights, and the lifetime, as far as the request gives them; members that mean nothing
// are left behind. Nothing when a member is missing or of the wrong kind. The issuer is not yet set.
std::optional<Json::Value> BuildClaimsFromRequest(const Json::Value& request);
