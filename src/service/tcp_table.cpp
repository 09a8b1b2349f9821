#include "service/tcp_table.h"

#include <algorithm>

namespace {

bool IsEndpoint(DWORD address, DWORD port, const sockaddr_in& endpoint) {
    // The upper half of a row's port is undefined.
    return address == endpoint.sin_addr.s_addr && static_cast<uint16_t>(port) == endpoint.sin_port;
}

}  // namespace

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
        status = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (status != NO_ERROR) return std::nullopt;

    const auto& table = *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    const std::span rows(&table.table[0], table.dwNumEntries);
    return std::vector(rows.begin(), rows.end());
}

uint32_t FindConnectionOwner(std::span<const MIB_TCPROW_OWNER_PID> connections, const sockaddr_in& local,
                             const sockaddr_in& remote) {
    for (const MIB_TCPROW_OWNER_PID& row : connections) {
        if (IsEndpoint(row.dwLocalAddr, row.dwLocalPort, local) &&
            IsEndpoint(row.dwRemoteAddr, row.dwRemotePort, remote)) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

bool LacksOwners(std::span<const MIB_TCPROW_OWNER_PID> connections) {
    const auto isEstablished = [](const MIB_TCPROW_OWNER_PID& row) { return row.dwState == MIB_TCP_STATE_ESTAB; };
    const auto hasOwner = [](const MIB_TCPROW_OWNER_PID& row) { return row.dwOwningPid != 0; };
    return std::ranges::any_of(connections, isEstablished) && std::ranges::none_of(connections, hasOwner);
}
