// What a session tells its page about the WebSocket over which the two talk.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace RestWsMethodNames {
inline constexpr char kInit[] = "rest.ws.init";  // from the page: its connection becomes the session's event channel
inline constexpr char kRun[] = "rest.ws.run";
inline constexpr char kEvent[] = "rest.ws.event";
}  // namespace RestWsMethodNames

enum class SessionKind { Job, Webview };

// The member by which messages name such a session: "jobuid" or "webviewuid".
const char* SessionUidMember(SessionKind kind);

// The message with which the page is to answer.
Json::Value BuildWebsocketResponse(const std::string& uid, const char* method, SessionKind kind);

// A JSON text: where to connect, what to send first, and where to post a result. `requestPath` has no query.
std::string BuildWebsocketProtocol(const std::string& serverOrigin, std::string_view requestPath,
                                   const std::string& uid, SessionKind kind);

std::string ToWebSocketUrl(std::string_view url);
