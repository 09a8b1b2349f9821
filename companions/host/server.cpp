#include "host/server.h"

#include <cstdio>
#include <list>
#include <thread>

#include "foundation/folders.h"
#include "host/channel.h"
#include "host/connection.h"
#include "host/library.h"

using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Further connections wait in the listen queue.
constexpr size_t kMaxConnections = 512;
constexpr auto kLastReplyTimeout = 10s;

}  // namespace

// Accepts on a thread of its own, to which the list of connections belongs.
class CServer::CListener {
public:
    CListener(SServerOptions options, const CLibrary& library, CHostServices& services)
        : m_host{std::move(options), library, services} {
        using ExclusiveAddress = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
        m_acceptor.open(tcp::v4());
        KeepFromWorkers(m_acceptor.native_handle());
        m_acceptor.set_option(ExclusiveAddress(true));
        m_acceptor.bind({asio::ip::address_v4::loopback(), m_host.options.port});
        m_acceptor.listen();
        m_port = m_acceptor.local_endpoint().port();
        // What a host that was killed has left. Only now is it clear that no other is running at this port.
        DeleteFolderTree(m_host.options.partFolder);
        AcceptNext();
        m_thread = std::jthread([this] { m_context.run(); });
    }

    ~CListener() {
        {
            const std::unique_lock lastReplyIsOut(m_host.stopGate, kLastReplyTimeout);
            m_host.library.Stop();
        }
        asio::post(m_context, [this] { Close(); });
    }

    uint16_t Port() const { return m_port; }

private:
    struct SConnection {
        CChannel channel;
        std::jthread thread;
    };
    using Connection = std::list<SConnection>::iterator;

    static void KeepFromWorkers(SOCKET socket) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    }

    void AcceptNext() {
        if (m_accepting || !m_acceptor.is_open() || m_connections.size() >= kMaxConnections) return;
        m_accepting = true;
        const Connection connection = m_connections.emplace(m_connections.end());
        m_acceptor.async_accept(connection->channel.Socket(), [this, connection](NetError error) {
            m_accepting = false;
            if (error) {
                m_connections.erase(connection);
            } else {
                Start(connection);
            }
            AcceptNext();
        });
    }

    void Start(Connection connection) {
        // The guard keeps the listener's thread running until the connection has been removed.
        connection->thread = std::jthread([this, connection, guard = asio::make_work_guard(m_context)] {
            Serve(connection->channel);
            asio::post(m_context, [this, connection] {
                m_connections.erase(connection);
                AcceptNext();
            });
        });
    }

    void Serve(CChannel& channel) try {
        KeepFromWorkers(channel.Socket().native_handle());
        channel.Socket().set_option(tcp::no_delay(true));
        ServeConnection(channel, m_host);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "a connection failed: %s\n", error.what());
    }

    void Close() {
        m_acceptor.close();
        for (SConnection& connection : m_connections) {
            connection.channel.Interrupt();
        }
    }

    SHost m_host;
    asio::io_context m_context{1};
    tcp::acceptor m_acceptor{m_context};
    uint16_t m_port = 0;
    std::list<SConnection> m_connections;
    bool m_accepting = false;
    std::jthread m_thread;
};

CServer::CServer(SServerOptions options, const CLibrary& library, CHostServices& services)
    : m_listener(std::make_unique<CListener>(std::move(options), library, services)) {}

CServer::~CServer() = default;

uint16_t CServer::Port() const {
    return m_listener->Port();
}
