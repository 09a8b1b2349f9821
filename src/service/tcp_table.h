// The machine's IPv4 connections and the processes that own them. Wine lists the connections but names no owner.
#pragma once

#include <winsock2.h>

#include <iphlpapi.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

std::optional<std::vector<MIB_TCPROW_OWNER_PID>> ListTcpConnections();

// The owner of the end that is at `local` and connected to `remote`; 0 when none is listed.
uint32_t FindConnectionOwner(std::span<const MIB_TCPROW_OWNER_PID> connections, const sockaddr_in& local,
                             const sockaddr_in& remote);

// Whether there are established connections but no owner at all. On Windows each of those has one.
bool LacksOwners(std::span<const MIB_TCPROW_OWNER_PID> connections);
