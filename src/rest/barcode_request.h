// Asking the host's barcode module to read an image, which that fetches from the library's image route.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

#include "dispatch/host_connection.h"

// The module's settings for those of a request: null, the name of a template, or the settings themselves, which may
// stand in a text. Nothing for a text that is neither.
std::optional<Json::Value> ResolveBarcodeSettings(const Json::Value& settings);

// The module's answer as it gave it; empty when the host has no such module.
std::string AskBarcodeModule(const HostConnection& connection, const std::string& imageUrl,
                             const Json::Value& moduleSettings);
