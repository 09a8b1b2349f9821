// The list of devices: those of this machine's drivers, then the eSCL and the Wi-Fi Direct scanners of the host.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/device_json.h"
#include "dispatch/command_map.h"

struct SSourcesQuery {
    uint32_t typeMask = 0;                       // of DeviceType
    bool refresh = false;                        // ask the drivers and the network again
    bool strict = false;                         // a local type that cannot be listed empties the local list
    std::vector<std::string> esclServices = {};  // these two go to the host's module
    uint32_t esclTimeout = 0;
};

// A JSON array. One that is empty for lack of access or of time comes with the client's error.
std::string GetSourcesJson(CommandCall& call, const SSourcesQuery& query);

// The first device of that type and name.
std::optional<Json::Value> FindDeviceByName(CommandCall& call, std::string_view name, DeviceType type, bool refresh);

// Makes the task's next listing of eSCL scanners a fresh one, as its first is.
void ExpireDeviceList(TwainTask& task);

Answer GetSources(CommandCall& call);
