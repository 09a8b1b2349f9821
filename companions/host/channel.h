// A connection's socket, with waits that read like blocking calls but that a deadline or another thread can end.
// All members belong to the connection's thread, except those that say otherwise.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>
#include <chrono>
#include <optional>

#include "host/outbox.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
using NetError = boost::system::error_code;

// The library knows a page by its SOCKET value, so the handle must stay ours until the library has been told of its
// end. Beast closes an ordinary socket by itself; this one it can only shut down.
struct SHeldSocket : asio::ip::tcp::socket {
    using asio::ip::tcp::socket::socket;

    friend void beast_close_socket(SHeldSocket& socket) {
        NetError ignored;
        socket.shutdown(shutdown_both, ignored);
        socket.cancel(ignored);
    }

    template <class Handler>
    friend void async_teardown(beast::role_type, SHeldSocket& socket, Handler&& handler) {
        NetError error;
        socket.shutdown(shutdown_send, error);
        asio::post(socket.get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), error));
    }
};

class CChannel {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    // One asynchronous operation on the socket. Leaving its scope while it runs cancels all that run.
    class COperation {
    public:
        explicit COperation(CChannel& channel) : m_channel(channel) {}
        COperation(const COperation&) = delete;
        COperation& operator=(const COperation&) = delete;

        ~COperation() {
            // A composed operation may be between two steps, and so miss one cancellation.
            while (m_running) {
                NetError ignored;
                m_channel.m_socket.cancel(ignored);
                m_channel.m_context.run_one();
            }
        }

        // The completion handler to start the operation with.
        auto Start() {
            m_running = true;
            return [this](NetError error, size_t = 0) {
                m_running = false;
                m_error = error;
            };
        }

        bool IsRunning() const { return m_running; }
        NetError Error() const { return m_error; }

    private:
        CChannel& m_channel;
        bool m_running = false;
        NetError m_error;
    };

    SHeldSocket& Socket() { return m_socket; }
    uint32_t SocketIndex() { return static_cast<uint32_t>(m_socket.native_handle()); }

    // Waits for anything to happen. False when the deadline has passed or the channel was interrupted.
    bool WaitUntil(Clock::time_point deadline) {
        if (m_interrupted) return false;
        return (deadline == kNever ? m_context.run_one() : m_context.run_one_until(deadline)) != 0;
    }

    // Runs the operation that `start(handler)` starts.
    NetError Run(Clock::duration timeout, auto start) {
        const auto deadline = Clock::now() + timeout;
        COperation operation(*this);
        start(operation.Start());
        while (operation.IsRunning()) {
            if (!WaitUntil(deadline)) return asio::error::timed_out;
        }
        return operation.Error();
    }

    // For any thread: ends the present wait and every later one.
    void Interrupt() {
        asio::post(m_context, [this] { m_interrupted = true; });
    }

    // For any thread: false once the peer has closed or reset the connection.
    bool IsConnected() {
        const SOCKET socket = m_socket.native_handle();
        fd_set readable{1, {socket}};
        timeval atOnce{};
        char next;
        return ::select(0, &readable, nullptr, nullptr, &atOnce) == 0 || ::recv(socket, &next, 1, MSG_PEEK) > 0;
    }

    COutbox::SPeer AsPeer() {
        return {.isConnected = [this] { return IsConnected(); }, .wake = [this] { asio::post(m_context, [] {}); }};
    }

private:
    asio::io_context m_context{1};
    asio::executor_work_guard<asio::io_context::executor_type> m_keepWaiting{m_context.get_executor()};
    SHeldSocket m_socket{m_context};
    bool m_interrupted = false;
};
