// What makes a request unsafe to follow, beyond what the HTTP parser refuses by itself. A request that one reader
// frames differently from another can smuggle a second request past the first, and one that names its page twice leaves
// it to the reader which of them is admitted, so it is answered and the connection closed.
#pragma once

#include <optional>

#include "host/request.h"

// 400 or 501 for a request that is not to be served; nothing for one that is framed soundly.
std::optional<unsigned> FramingFault(const SRequest& request);

// Whether a WebSocket upgrade has one key, which is the Base64 of 16 bytes, and one version.
bool IsSoundUpgrade(const SRequest& request);
