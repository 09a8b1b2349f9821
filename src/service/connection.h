// Who is at the other end of one of the host's TCP connections. Only IPv4 connections are understood.
#pragma once

#include <cstdint>
#include <string>

// A SOCKET of the host, which keeps owning it.
using SocketHandle = uintptr_t;

// Both are 0 when unknown.
struct SConnectionOwner {
    uint32_t processId = 0;
    uint32_t sessionId = 0;
};

// The peer's dotted address; empty when the socket has none.
std::string GetPeerAddress(SocketHandle socket);

// The local process that owns the other end of the connection; 0 when unknown.
uint32_t GetConnectionProcessID(SocketHandle socket);

// That process and the Windows session in which it runs.
SConnectionOwner GetProcessSessionID(SocketHandle socket);

// Empty when it cannot be read.
std::string GetSessionUserName(uint32_t sessionId);
