#include "service/connection.h"

#include <winsock2.h>

#include <iphlpapi.h>
#include <wtsapi32.h>

#include <optional>
#include <span>
#include <vector>

#include "foundation/handles.h"
#include "foundation/log.h"
#include "foundation/text_encoding.h"

namespace {

// `query` is getsockname or getpeername.
std::optional<sockaddr_in> GetAddress(SocketHandle socket, decltype(&::getpeername) query) {
    sockaddr_in address{};
    int size = sizeof address;
    if (query(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET) {
        return std::nullopt;
    }
    return address;
}

std::optional<std::vector<MIB_TCPROW_OWNER_PID>> ListTcpConnections() {
    // Connections come and go, so the table may have outgrown the size that the previous call asked for.
    constexpr int kMaxAttempts = 8;
    constexpr DWORD kSpareBytes = 64 * sizeof(MIB_TCPROW_OWNER_PID);

    std::vector<uint8_t> buffer;
    DWORD size = 0;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < kMaxAttempts && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        size += kSpareBytes;
        buffer.resize(size);
        status = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    if (status != NO_ERROR) return std::nullopt;

    const auto& table = *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    const std::span rows(&table.table[0], table.dwNumEntries);
    return std::vector(rows.begin(), rows.end());
}

bool IsEndpoint(DWORD address, DWORD port, const sockaddr_in& endpoint) {
    // The upper half of a row's port is undefined.
    return address == endpoint.sin_addr.s_addr && static_cast<uint16_t>(port) == endpoint.sin_port;
}

// The other end of a local connection is the row in which the two addresses are swapped.
uint32_t FindPeerProcess(std::span<const MIB_TCPROW_OWNER_PID> connections, SocketHandle socket) {
    const auto own = GetAddress(socket, ::getsockname);
    const auto peer = GetAddress(socket, ::getpeername);
    if (!own || !peer) return 0;

    for (const MIB_TCPROW_OWNER_PID& row : connections) {
        if (IsEndpoint(row.dwLocalAddr, row.dwLocalPort, *peer) &&
            IsEndpoint(row.dwRemoteAddr, row.dwRemotePort, *own)) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

}  // namespace

std::string GetPeerAddress(SocketHandle socket) {
    const auto peer = GetAddress(socket, ::getpeername);
    if (!peer) {
        LogDebug("failed to getpeername");
        return {};
    }
    return ::inet_ntoa(peer->sin_addr);
}

uint32_t GetConnectionProcessID(SocketHandle socket) {
    const auto connections = ListTcpConnections();
    if (!connections) {
        LogDebug("GetConnectionProcessID:: failed to get tcp table.");
        return 0;
    }
    const uint32_t processId = FindPeerProcess(*connections, socket);
    LogDebug("GetConnectionProcessID:: connection client %d process is %u.", static_cast<int>(socket), processId);
    return processId;
}

SConnectionOwner GetProcessSessionID(SocketHandle socket) {
    SConnectionOwner owner{.processId = GetConnectionProcessID(socket)};
    DWORD sessionId = 0;
    if (owner.processId != 0 && ::ProcessIdToSessionId(owner.processId, &sessionId)) owner.sessionId = sessionId;
    LogDebug("GetProcessSessionID:: process:%u session:%u (%lu).", owner.processId, owner.sessionId, ::GetLastError());
    return owner;
}

std::string GetSessionUserName(uint32_t sessionId) {
    UniqueResource<wchar_t*, ::WTSFreeMemory> name;
    DWORD size = 0;
    if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, sessionId, WTSUserName, name.put(), &size) || !name) {
        return {};
    }
    return WStringToUtf8(name.get());
}
