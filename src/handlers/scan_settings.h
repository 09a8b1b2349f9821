// The settings of a "StartScan" request, which have friendly names, as a request to set capabilities.
#pragma once

#include <json/value.h>

// Whether the first failure ends the work, by the object's "exception": "fail" or a number other than 0.
bool StopsAtFailure(const Json::Value& object, bool otherwise);

// From "settings", "moreSettings" and "transferMode"; null when they ask for nothing. Nothing is refused here: a value
// that does not convert counts as 0, and the source has its say.
Json::Value BuildCapabilityRequest(const Json::Value& scanRequest);
