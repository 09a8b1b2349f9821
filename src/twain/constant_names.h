// TWAIN's numbers as the texts that web pages see.
#pragma once

#include <corvantis/twain.h>

#include <cstdint>
#include <optional>
#include <string>

// These three describe a number that has no name: "Unknown CAP 0x:1025".
std::string CapIdToName(TW_UINT16 cap);
std::string ConTypeToName(TW_UINT16 conType);
std::string ItemTypeToName(TW_UINT16 itemType);

std::optional<std::string> ExtImageInfoIdToName(TW_UINT16 id);

// The label of one value of a capability; empty for a capability whose values are plain numbers.
std::optional<std::string> CapValueToString(TW_UINT16 cap, uint32_t value, TW_UINT16 itemType);
