// Who may talk to the host. Any web page can make a browser send requests to the loopback interface, and with its
// default settings the library serves any local file, so this is the lock on the door.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/request.h"

// Whether a text is an origin as a browser sends it, `scheme://host[:port]`, with a port from 1 to 65535, and no user
// or path. One slash may end it.
bool IsOrigin(std::string_view text);

// The origin of the page behind an admitted request (empty for a client that is no browser); nothing for a refused one.
std::optional<std::string> Admit(const SRequest& request, std::span<const std::string> allowedOrigins);
