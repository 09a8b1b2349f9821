// Reading and setting many capabilities in one request, of a TWAIN source or a network scanner alike. The device is
// selected unless a source is open; null stands for the current one. For the form of a request see cap_request.h.
#pragma once

#include <json/value.h>

#include <string>

#include "dispatch/command_map.h"
#include "foundation/json.h"

struct SCapabilityResult {
    Json::Value answer = {};              // the request with each entry's outcome; null when nothing was tried
    ErrorCode code = ErrorCode::Success;  // that of a network scanner is its bare TWAIN condition code
    std::string message = {};
    JsonLayout layout = JsonLayout::Indented;  // of the answer as a text; a source's own is compact

    std::string Text() const { return answer.isNull() ? std::string() : SerializeJson(answer, layout); }
};

// {"errorCode", "errorString", "response": [one entry for each capability]}. `ids` is an array, or null for all.
std::string GetCapabilitiesForDevice(CommandCall& call, Json::Value device, const Json::Value& ids);

SCapabilityResult SetCapabilitiesForDevice(CommandCall& call, Json::Value device, const Json::Value& request);

// Leaves one entry in the list for each of the ids: a capability that the device did not report gets its name alone.
std::string FilterCapabilityResponse(const Json::Value& ids, std::string list);
