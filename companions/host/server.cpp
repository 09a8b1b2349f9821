#include "host/server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cstdio>
#include <list>
#include <stdexcept>
#include <thread>

#include "foundation/folders.h"
#include "foundation/string_utils.h"
#include "host/accept.h"
#include "host/call_pool.h"
#include "host/channel.h"
#include "host/connection.h"
#include "host/library.h"

using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Further connections wait in the listen queue. A waiting connection costs a socket and a page of memory.
constexpr size_t kMaxConnections = 2048;
// The sockets wait for the system, not on a thread each, so a few threads serve them all.
constexpr size_t kSocketThreads = 2;
// Calls into the library. A page's calls can all block at once, so it gets fewer threads than there are.
constexpr size_t kMaxCallThreads = 64;
constexpr size_t kMaxCallsPerOrigin = 32;
constexpr auto kCallThreadLife = 5s;
// Telling the library of a socket's end. It waits for no call of another connection.
constexpr size_t kMaxCloseThreads = 64;
constexpr auto kLastReplyTimeout = 10s;

void LogToConsole(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

void KeepFromWorkers(SOCKET socket) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

// The connections are kept in a list, so that stopping can end them.
class CServer::CListener {
public:
    CListener(SServerOptions options, const CLibrary& library, CHostServices& services)
        : m_host{std::move(options), library, services, m_calls, m_slots, m_closes} {
        using ExclusiveAddress = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
        m_acceptor.open(tcp::v4());
        KeepFromWorkers(m_acceptor.native_handle());
        m_acceptor.set_option(ExclusiveAddress(true));
        Bind(m_host.options.port);
        m_acceptor.listen();
        m_port = m_acceptor.local_endpoint().port();
        // What a host that was killed has left. Only now is it clear that no other is running at this port.
        DeleteFolderTree(m_host.options.partFolder);
        asio::co_spawn(m_acceptor.get_executor(), Accept(), asio::detached);
        for (size_t count = 0; count < kSocketThreads; ++count) {
            m_threads.emplace_back([this] { m_context.run(); });
        }
    }

    ~CListener() {
        m_host.stopGate.Close(kLastReplyTimeout);
        m_host.library.Stop();
        asio::post(m_acceptor.get_executor(), [this] { Close(); });
        {
            std::unique_lock lock(m_mutex);
            m_allEnded.wait(lock, [this] { return m_connections.empty(); });
        }
        m_keepRunning.reset();
        m_threads.clear();
    }

    uint16_t Port() const { return m_port; }

private:
    using Connection = std::list<std::shared_ptr<CChannel>>::iterator;

    // In one line that says what to do, for whoever started the host by hand.
    void Bind(uint16_t port) {
        NetError error;
        m_acceptor.bind({asio::ip::address_v4::loopback(), port}, error);
        if (!error) return;
        const unsigned number = port;
        throw std::runtime_error(error == asio::error::address_in_use
                                     ? FormatString("port %u is in use; choose another with --port N", number)
                                     : FormatString("cannot listen at port %u (error %d)", number, error.value()));
    }

    Task<> Accept() {
        while (m_acceptor.is_open()) {
            if (!co_await AwaitRoom()) break;
            auto channel = std::make_shared<CChannel>(m_context);
            if (co_await AcceptPatiently(m_acceptor, channel->Socket(), m_pause, LogToConsole)) break;
            Start(std::move(channel));
        }
    }

    // False when the listener has closed.
    Task<bool> AwaitRoom() {
        while (Count() >= kMaxConnections && m_acceptor.is_open()) {
            m_room.expires_at(CChannel::kNever);
            NetError cancelled;
            co_await m_room.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
        }
        co_return m_acceptor.is_open();
    }

    size_t Count() {
        const std::lock_guard lock(m_mutex);
        return m_connections.size();
    }

    void Start(std::shared_ptr<CChannel> channel) {
        NetError ignored;
        KeepFromWorkers(channel->Socket().native_handle());
        channel->Socket().set_option(tcp::no_delay(true), ignored);
        const Connection connection = [&] {
            const std::lock_guard lock(m_mutex);
            return m_connections.insert(m_connections.end(), channel);
        }();
        // Accepted just before the listener closed.
        if (!m_acceptor.is_open()) channel->Interrupt();
        asio::co_spawn(channel->Socket().get_executor(), ServeConnection(channel, m_host),
                       [this, connection](std::exception_ptr) { End(connection); });
    }

    void End(Connection connection) {
        std::shared_ptr<CChannel> ended;  // closes the socket, once the lock is free
        const std::lock_guard lock(m_mutex);
        ended = std::move(*connection);
        m_connections.erase(connection);
        m_allEnded.notify_all();
        asio::post(m_acceptor.get_executor(), [this] { m_room.cancel(); });
    }

    void Close() {
        m_acceptor.close();
        m_room.cancel();
        m_pause.cancel();
        const std::lock_guard lock(m_mutex);
        for (const auto& channel : m_connections) {
            channel->Interrupt();
        }
    }

    CCallPool m_calls{kMaxCallThreads, kMaxCallsPerOrigin, kCallThreadLife};
    // A page may keep its WebSockets open for as long as it likes. Beyond its share, its new connections are refused.
    COriginSlots m_slots{kMaxConnections};
    CCallPool m_closes{kMaxCloseThreads, kMaxCloseThreads, kCallThreadLife};
    SHost m_host;
    asio::io_context m_context{static_cast<int>(kSocketThreads)};
    asio::executor_work_guard<asio::io_context::executor_type> m_keepRunning{m_context.get_executor()};
    tcp::acceptor m_acceptor{asio::make_strand(m_context)};
    asio::steady_timer m_room{m_acceptor.get_executor()};
    asio::steady_timer m_pause{m_acceptor.get_executor()};  // after a failed accept
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_allEnded;
    std::list<std::shared_ptr<CChannel>> m_connections;
    std::vector<std::jthread> m_threads;
};

CServer::CServer(SServerOptions options, const CLibrary& library, CHostServices& services)
    : m_listener(std::make_unique<CListener>(std::move(options), library, services)) {}

CServer::~CServer() = default;

uint16_t CServer::Port() const {
    return m_listener->Port();
}
