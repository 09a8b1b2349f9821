// The scan of an eSCL or Wi-Fi Direct scanner, which takes the place of a TWAIN acquisition.
#pragma once

#include <json/value.h>

#include <string>

#include "client/device_json.h"
#include "dispatch/command_map.h"

struct SNetworkScan {
    DeviceType type = DeviceType::Escl;
    Json::Value deviceInfo = {};
    Json::Value capabilities = {};  // [{"capability", "curValue"}, ...]
    std::string settingsText = {};  // the scanner's own form; when there is one, it starts the scan
};

// The capabilities that the options of "AcquireImage" stand for.
Json::Value BuildNetworkScanCapabilities(const Json::Value& options);

// The outcome in a module's answer to a request that does something: its "errorCode", a bare TWAIN condition code.
// Silence, and an answer that is no JSON object, are failures of ours.
ErrorCode ReadModuleOutcome(const std::string& answer);

// Adds the pages to the client's list, and always ends with OnPostAllTransfers. A scan that fails keeps the pages that
// it has brought, and the client's error tells why it stopped.
bool ScanNetworkDevice(CommandCall& call, const SNetworkScan& scan);
