// One accepted connection: its HTTP requests, one after the other, or its upgrade to a WebSocket.
#pragma once

#include <shared_mutex>

#include "host/channel.h"
#include "host/server.h"

// What all connections share.
struct SHost {
    const SServerOptions options;
    const CLibrary& library;
    CHostServices& services;
    // Held shared from a request that may stop the service until its reply is out, and exclusively to stop.
    std::shared_timed_mutex stopGate;
};

// Returns when the connection has ended and the library knows of it.
void ServeConnection(CChannel& channel, SHost& host);
