// Making the device that a page names the client's current one. A device is an entry of the device list:
// {"name": Base64, "deviceType": a DeviceType, "deviceInfo": {...}}. Two are the same when their "deviceInfo" is.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "client/device_json.h"
#include "dispatch/command_map.h"
#include "dispatch/network_scanners.h"

inline constexpr uint32_t kDefaultDeviceMatch = DeviceMatch::kName | DeviceMatch::kUuid;

constexpr bool IsNetworkType(DeviceType type) {
    return type == DeviceType::Escl || type == DeviceType::WifiDirect;
}

// None, or empty, for a device that lacks it.
DeviceType GetJsonDeviceType(const Json::Value& device);
std::string GetDeviceUuid(const Json::Value& device);

// A JSON text as what it holds, and nothing when it holds no JSON. Any other value as it is.
std::optional<Json::Value> UnwrapJsonText(const Json::Value& value);

// Selects the device and tells the page. Where `device` names none, it becomes the current device, or else the one
// that was used last. On failure the client's error tells why.
bool DeviceSelect(CommandCall& call, Json::Value& device, uint32_t matchMask = kDefaultDeviceMatch);

NetworkScanners NetworkScannersOf(const CommandCall& call);

// Tells the host's module, if the current device is one of its scanners. Leaves the client's error as it is.
void CloseNetworkSource(CommandCall& call);
