// One accepted connection: its HTTP requests, one after the other, or its upgrade to a WebSocket.
#pragma once

#include <memory>

#include "host/call_pool.h"
#include "host/channel.h"
#include "host/connection_slots.h"
#include "host/server.h"
#include "host/stop_gate.h"

// What all connections share.
struct SHost {
    const SServerOptions options;
    const CLibrary& library;
    CHostServices& services;
    CCallPool& calls;
    COriginSlots& slots;
    CCallPool& closes;  // for telling the library of a socket's end, which must not wait for other connections
    CStopGate stopGate;
};

// Ends when the connection has ended and the library knows of it.
Task<> ServeConnection(std::shared_ptr<CChannel> channel, SHost& host);
