// Decides what an HTTP request is: a REST request, or one of the prefix routes, most of which stand for a command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/host_connection.h"

class VirtualTWAINClient;

// With the digits of the version after it, the first segment of every prefix route.
inline constexpr char kModulePrefix[] = "kvtc_";
std::string GetVersionedModuleName();

// `text` is the URL, or the host's JSON array for a REST request. Non-zero when the request was taken or answered.
// JSON of an impossible shape throws, and is not answered.
int32_t DistributeHttpRequest(VirtualTWAINClient& registry, HostConnection connection, std::string_view text,
                              std::string_view content);

// The client whose image GetImageByUrl gives for the URL; empty when it names none.
std::string ClientIdOfImageUrl(std::string_view url);

// The image that an "/img?" URL names, for the host itself.
bool GetImageByUrl(VirtualTWAINClient& registry, std::string_view url, HostImageRecord& record, uint32_t& type);
