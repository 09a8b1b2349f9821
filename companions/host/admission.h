// Who may talk to the host. Any web page can make a browser send requests to the loopback interface, and with its
// default settings the library serves any local file, so this is the lock on the door.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/request.h"

// The origin of the page behind an admitted request (empty for a client that is no browser); nothing for a refused one.
// The allowed origins are canonical (CanonicalOrigin), the form in which a browser sends its origin.
std::optional<std::string> Admit(const SRequest& request, std::span<const std::string> allowedOrigins);
