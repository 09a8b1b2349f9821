// The rights that an access token can carry, with their defaults. A right's default also fixes its kind: a boolean, a
// text, or a list of texts.
#pragma once

#include <json/value.h>

#include <vector>

struct STokenRight {
    const char* name;
    Json::Value fallback;
};

// An object of the claims that holds the rights on one feature.
struct STokenRightGroup {
    const char* name;
    std::vector<STokenRight> rights;
};

// The hosts for which the token is meant. It stands among the claims themselves, in no group.
const STokenRight& GetAudienceRight();

const std::vector<STokenRightGroup>& GetTokenRightGroups();
