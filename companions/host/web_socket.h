// The WebSocket side of a connection. A text message is one JSON message; a binary message, in either direction, is
// [u32 little-endian length of the JSON][JSON][payload]. Messages are sent in frames of CChannel::kWritePieceBytes.
#pragma once

#include <boost/beast/http/message.hpp>
#include <string>

#include "host/channel.h"
#include "host/connection.h"

// Accepts the upgrade request and carries messages both ways until the connection ends.
Task<> ServeWebSocket(CChannel& channel, const beast::http::request_header<>& upgrade, const std::string& origin,
                      SHost& host);
