// Judges where a request comes from and what it names. What is then refused, and with which error, is the caller's
// decision. Any thread may call.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/connection.h"

// Whether the other end of the connection is this machine. `forwardedFrom` is the address that the host reports for
// a forwarded connection, empty for a direct one.
bool IsLocalPeer(std::string_view forwardedFrom, SocketHandle socket);

// The rule behind `IsLocalPeer`; `ownAddresses` are the machine's addresses other than loopback.
bool IsLocalAddress(std::string_view peer, std::string_view forwardedFrom, std::span<const std::string> ownAddresses);

// True when no API key is configured or the header holds one of them. A missing header is an empty text.
bool CheckApiKey(std::string_view headerValue);

// The origin of an http or https URL or origin, as browsers send it (WebOriginOfUrl); nothing for any other.
std::optional<std::string> NormalizeWebOrigin(std::string_view origin);

// Whether the origin is a page that this machine serves on a loopback address, such as the host's own pages. Only a
// program on this machine can serve one, so such a page counts as much as a program that sends no origin.
bool IsLoopbackOrigin(std::string_view origin);

// The form in which origins are compared. "null" stays as it is, and "file:" becomes empty.
std::string NormalizeOrigin(std::string_view origin);

// The REST prefix with which the path begins.
std::optional<std::string_view> MatchApiPrefix(std::string_view path);

struct SKvtUrl {
    std::string scheme;
    std::string host;
};

// Recognises the library's own "kvt://host/..." addresses. `url` is left decoded whatever the result, and a web
// address that leads through "/kvt/kvt" is rewritten to the "kvt://" form.
std::optional<SKvtUrl> ParseKvtUrl(std::string& url);
