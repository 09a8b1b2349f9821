// One accepted connection: its HTTP requests, one after the other, or its upgrade to a WebSocket.
#pragma once

#include <memory>

#include "host/call_pool.h"
#include "host/channel.h"
#include "host/connection_slots.h"
#include "host/server.h"

// Held from a request that may stop the service until its reply is out. Stopping waits for it, though not for ever.
class CStopGate {
public:
    void Enter();
    void Leave();
    // False when it was still held at the deadline.
    bool AwaitOpen(std::chrono::steady_clock::duration timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_open;
    size_t m_holders = 0;
};

// What all connections share.
struct SHost {
    const SServerOptions options;
    const CLibrary& library;
    CHostServices& services;
    CCallPool& calls;
    COriginSlots& slots;
    CStopGate stopGate;
};

// Ends when the connection has ended and the library knows of it.
Task<> ServeConnection(std::shared_ptr<CChannel> channel, SHost& host);
