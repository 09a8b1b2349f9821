#include "rest/socket_protocol.h"

#include "foundation/json.h"
#include "foundation/string_utils.h"

const char* SessionUidMember(SessionKind kind) {
    return kind == SessionKind::Job ? "jobuid" : "webviewuid";
}

Json::Value BuildWebsocketResponse(const std::string& uid, const char* method, SessionKind kind) {
    Json::Value response;
    response[SessionUidMember(kind)] = uid;
    response["method"] = method;
    return response;
}

std::string BuildWebsocketProtocol(const std::string& serverOrigin, std::string_view requestPath,
                                   const std::string& uid, SessionKind kind) {
    Json::Value protocol;
    protocol[SessionUidMember(kind)] = uid;
    protocol["websocket"]["server"] = ToWebSocketUrl(serverOrigin);
    protocol["websocket"]["protocol"] = "kvt_command";
    protocol["websocket"]["response"] = BuildWebsocketResponse(uid, RestWsMethodNames::kInit, kind);
    protocol["callback"]["url"] = serverOrigin + std::string(requestPath) + '/' + uid;
    protocol["callback"]["method"] = "POST";
    return SerializeJson(protocol);
}

std::string ToWebSocketUrl(std::string_view url) {
    std::string address(url.substr(0, url.find('?')));
    if (address.starts_with("https://")) ReplaceAll(address, "https://", "wss://");
    if (address.starts_with("http://")) ReplaceAll(address, "http://", "ws://");
    return address;
}
