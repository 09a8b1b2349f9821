#include "service/connection.h"

#include <winsock2.h>

#include <wtsapi32.h>

#include <mutex>
#include <optional>

#include "foundation/handles.h"
#include "foundation/log.h"
#include "foundation/text_encoding.h"
#include "service/tcp_table.h"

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
    // Under Wine the table names nobody, and making it can take seconds on a machine with many connections.
    // One caller at a time, so that of a crowd that arrives together only the first has to find that out.
    static std::mutex mutex;
    static bool namesNoOwners = false;
    const std::scoped_lock lock(mutex);
    if (namesNoOwners) return 0;

    const auto connections = ListTcpConnections();
    if (!connections) {
        LogDebug("GetConnectionProcessID:: failed to get tcp table.");
        return 0;
    }
    namesNoOwners = LacksOwners(*connections);

    // The other end of a local connection is listed with our two addresses swapped.
    const auto own = GetAddress(socket, ::getsockname);
    const auto peer = GetAddress(socket, ::getpeername);
    const uint32_t processId = own && peer ? FindConnectionOwner(*connections, *peer, *own) : 0;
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
