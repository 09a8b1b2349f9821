#include "service/connection.h"

#include <winsock2.h>

#include <gmock/gmock.h>

#include "service/request_checks.h"
#include "service/tcp_table.h"

namespace {

class Connection : public testing::Test {
protected:
    Connection() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }

    ~Connection() override {
        std::ranges::for_each(m_sockets, ::closesocket);
        ::WSACleanup();
    }

    SOCKET NewSocket() { return m_sockets.emplace_back(::socket(AF_INET, SOCK_STREAM, 0)); }

    // The server's end of a connection from this process.
    SOCKET AcceptOwnConnection() {
        sockaddr_in address{.sin_family = AF_INET};
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        auto* const name = reinterpret_cast<sockaddr*>(&address);
        int size = sizeof address;

        const SOCKET listener = NewSocket();
        const bool connected = ::bind(listener, name, size) == 0 && ::listen(listener, 1) == 0 &&
                               ::getsockname(listener, name, &size) == 0 && ::connect(NewSocket(), name, size) == 0;
        return connected ? m_sockets.emplace_back(::accept(listener, nullptr, nullptr)) : INVALID_SOCKET;
    }

private:
    std::vector<SOCKET> m_sockets;
};

TEST_F(Connection, TellsItsTwoEndsApartInTheSystemsTable) {
    const SOCKET socket = AcceptOwnConnection();
    sockaddr_in server{};
    sockaddr_in client{};
    int size = sizeof(sockaddr_in);
    ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&server), &size), 0);
    ASSERT_EQ(::getpeername(socket, reinterpret_cast<sockaddr*>(&client), &size), 0);

    // Both ends are this process's, and Wine names no owner at all: give each end its port as its owner.
    auto connections = ListTcpConnections().value();
    for (MIB_TCPROW_OWNER_PID& row : connections) {
        row.dwOwningPid = static_cast<uint16_t>(row.dwLocalPort);
    }
    EXPECT_EQ(FindConnectionOwner(connections, client, server), client.sin_port);
    EXPECT_EQ(FindConnectionOwner(connections, server, client), server.sin_port);
    EXPECT_EQ(FindConnectionOwner(connections, client, client), 0u);
}

TEST_F(Connection, OverLoopbackIsLocalUnlessItWasForwarded) {
    const SOCKET socket = AcceptOwnConnection();

    EXPECT_TRUE(IsLocalPeer("", socket));
    EXPECT_FALSE(IsLocalPeer("203.0.113.7", socket));
}

TEST_F(Connection, ASocketWithoutAPeerIsNobodys) {
    const SOCKET socket = NewSocket();

    EXPECT_THAT(GetProcessSessionID(socket), testing::FieldsAre(0u, 0u));
    EXPECT_FALSE(IsLocalPeer("", socket));
}

TEST(Session, NamesItsUser) {
    DWORD sessionId = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &sessionId));
    char user[256] = {};
    DWORD size = sizeof user;
    ASSERT_TRUE(::GetUserNameA(user, &size));

    EXPECT_EQ(GetSessionUserName(sessionId), user);
}

}  // namespace
