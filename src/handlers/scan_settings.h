// The settings of a "StartScan" request, which have friendly names, as a request to set capabilities.
#pragma once

#include <json/value.h>

// Whether the first failure ends the work, by the object's "exception": "fail" or a number other than 0.
bool StopsAtFailure(const Json::Value& object, bool otherwise);

struct SScanCapabilities {
    Json::Value request;                     // for SetCapabilities; null when it has nothing to set
    Json::Value refused = Json::arrayValue;  // entries as SetCapabilities answers them, with the value as it came
    Json::Value failure;  // the first refused entry whose section stops at the first failure; null when none
};

// From "settings", "moreSettings" and "transferMode". A number is sent as it is, and a text must be one, a whole one;
// a switch is a boolean, a number (0 is off) or "true" or "false" in any case. Any other value is refused (-1034) and
// kept out of the request, so that the source never sees it.
SScanCapabilities BuildCapabilityRequest(const Json::Value& scanRequest);
