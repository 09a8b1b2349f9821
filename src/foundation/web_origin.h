// The origin of a web page, in the one form in which browsers send it, so that an origin that a user or a client
// writes can be compared with the one that a browser sends for the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The origin of a web page, `http[s]://host[:port]` with a port from 1 to 65535 and no user, path, query or fragment
// (one slash may end it), in the form in which browsers send it: scheme and host in lower case, an address in its one
// written form ("127.1" is 127.0.0.1), the scheme's default port left out and any other as a plain number, so that
// "HTTPS://A.test:443" is "https://a.test" and "https://a.test:080" is "https://a.test:80". Nothing for a text that is
// no such origin.
std::optional<std::string> CanonicalOrigin(std::string_view text);

// The origin of a page at an http or https URL, as browsers send it: without the URL's user, path, query or fragment,
// and with a name of non-ASCII letters in its "xn--" form. Nothing for another URL.
std::optional<std::string> WebOriginOfUrl(std::string_view url);
