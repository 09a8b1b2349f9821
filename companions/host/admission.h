// Who may talk to the host. Any web page can make a browser send requests to the loopback interface, and with its
// default settings the library serves any local file, so this is the lock on the door.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/request.h"

// The origin of a web page, `http[s]://host[:port]` with a port from 1 to 65535 and no user, path, query or fragment
// (one slash may end it), in the form in which browsers send it: scheme and host in lower case, an address in its one
// written form ("127.1" is 127.0.0.1), the scheme's default port left out and any other as a plain number, so that
// "HTTPS://A.test:443" is "https://a.test" and "https://a.test:080" is "https://a.test:80". Nothing for a text that is
// no such origin.
std::optional<std::string> CanonicalOrigin(std::string_view text);

// The origin of the page behind an admitted request (empty for a client that is no browser); nothing for a refused one.
// The allowed origins are canonical, and a browser sends its origin in that form.
std::optional<std::string> Admit(const SRequest& request, std::span<const std::string> allowedOrigins);
