// A connection's socket on a strand of the server's threads, with waits that read like blocking calls inside a
// coroutine, and that a deadline or another thread can end. Members belong to the strand, except those that say
// otherwise. Keep the channel in a shared_ptr: its own handlers hold it.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

#include "host/call_pool.h"
#include "host/outbox.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
using NetError = boost::system::error_code;
template <class T = void>
using Task = asio::awaitable<T>;

// The library knows a page by its SOCKET value, so the handle must stay ours until the library has been told of its
// end. Beast closes an ordinary socket by itself; this one it can only shut down.
struct SHeldSocket : asio::basic_stream_socket<asio::ip::tcp, asio::strand<asio::io_context::executor_type>> {
    using basic_stream_socket::basic_stream_socket;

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

class CChannel : public std::enable_shared_from_this<CChannel> {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    explicit CChannel(asio::io_context& context) : m_socket(asio::make_strand(context)) {}

    SHeldSocket& Socket() { return m_socket; }
    uint32_t SocketIndex() { return static_cast<uint32_t>(m_socket.native_handle()); }

    // Runs the operation that `start(token)` starts, and cancels it when the timeout passes without progress: from its
    // start, or from the last step of an operation composed with the completion condition of CountingSteps. One at a
    // time.
    Task<NetError> Run(Clock::duration timeout, auto start) {
        bool started = false;
        co_return co_await RunSteps(timeout, start, [&] { return std::exchange(started, true); });
    }

    // The same for operations that `step(token)` starts one after the other until `isDone()`, each of which counts as
    // progress: a peer that keeps moving bytes, however slowly, is given as long as it needs.
    Task<NetError> RunSteps(Clock::duration timeout, auto step, auto isDone) {
        if (m_interrupted) co_return asio::error::operation_aborted;
        const uint64_t operation = ++m_timedOperation;
        m_timedOut = false;
        m_lastProgress = Clock::now();
        AwaitDeadline(operation, timeout);
        NetError error;
        while (!error && !isDone()) {
            const auto result = co_await step(asio::as_tuple(asio::use_awaitable));
            error = std::get<0>(result);
            if constexpr (std::tuple_size_v < decltype(result) >> 1) m_transferred = std::get<1>(result);
            m_lastProgress = Clock::now();
        }
        ++m_timedOperation;
        m_deadline.cancel();
        co_return m_timedOut ? asio::error::timed_out : error;
    }

    // The bytes that the last timed operation moved.
    size_t Transferred() const { return m_transferred; }

    // A system's send reports no progress before it has taken all that it was given, so a long write goes in pieces of
    // this size, each of which counts as progress.
    static constexpr size_t kWritePieceBytes = 64 << 10;

    // A completion condition for a composed read or write under Run: each of its steps, of at most `stepBytes`, counts
    // as progress. A peer that keeps moving bytes, however slowly, is given as long as it needs.
    auto CountingSteps(size_t stepBytes) {
        return [this, stepBytes](const NetError& error, size_t) -> size_t {
            m_lastProgress = Clock::now();
            return error ? 0 : stepBytes;
        };
    }

    // Waits for a call of Wake. False when the deadline has passed first or the channel was interrupted.
    Task<bool> WaitUntil(Clock::time_point deadline) {
        if (!m_woken && !m_interrupted) {
            m_wake.expires_at(deadline);
            NetError cancelled;
            co_await m_wake.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
        }
        const bool woken = m_woken;
        m_woken = false;
        co_return woken && !m_interrupted;
    }

    void Wake() {
        m_woken = true;
        m_wake.cancel();
    }

    // Wakes the channel when the peer sends more or goes away, which PeerHasStirred then tells.
    void WatchPeer() {
        if (m_watchingPeer) return;
        m_watchingPeer = true;
        m_peerHasStirred = false;
        m_socket.async_wait(SHeldSocket::wait_read, [self = shared_from_this()](NetError error) {
            self->m_watchingPeer = false;
            self->m_peerHasStirred = !error;
            self->Wake();
        });
    }

    bool PeerHasStirred() const { return m_peerHasStirred; }

    // Ends what still waits on the socket once the connection is over: its handlers hold the channel, and with it the
    // socket.
    void CancelAll() {
        NetError ignored;
        m_socket.cancel(ignored);
        m_deadline.cancel();
        m_wake.cancel();
    }

    // For any thread: ends the present wait and every later one.
    void Interrupt() {
        asio::post(m_socket.get_executor(), [self = shared_from_this()] {
            self->m_interrupted = true;
            self->Abort();
            self->Wake();
        });
    }

    // Runs a call on the pool, and goes on on the strand when it has returned, throwing there what it threw.
    Task<> Call(CCallPool& calls, const std::string& origin, std::function<void()> call,
                CCallPool::Length length = CCallPool::Length::MayBlock) {
        std::exception_ptr failure;
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [&](auto handler) {
                auto resume = std::make_shared<decltype(handler)>(std::move(handler));
                calls.Run(
                    origin,
                    [call = std::move(call), &failure, resume, self = shared_from_this()] {
                        try {
                            call();
                        } catch (...) {
                            failure = std::current_exception();
                        }
                        asio::post(self->m_socket.get_executor(), std::move(*resume));
                    },
                    length);
            },
            asio::use_awaitable);
        if (failure) std::rethrow_exception(failure);
    }

    // For any thread: false once the peer has closed or reset the connection.
    bool IsConnected() {
        const SOCKET socket = m_socket.native_handle();
        fd_set readable{1, {socket}};
        timeval atOnce{};
        char next;
        return ::select(0, &readable, nullptr, nullptr, &atOnce) == 0 || ::recv(socket, &next, 1, MSG_PEEK) > 0;
    }

    // The outbox's sender calls these on its own thread.
    COutbox::SPeer AsPeer() {
        return {
            .isConnected = [this] { return IsConnected(); },
            .wake = [self =
                         shared_from_this()] { asio::post(self->m_socket.get_executor(), [self] { self->Wake(); }); }};
    }

private:
    // A step only moves the deadline on, which costs it nothing: the timer, once it fires, waits again for the deadline
    // as it then stands. Steps and the timer both run on the strand.
    void AwaitDeadline(uint64_t operation, Clock::duration timeout) {
        m_deadline.expires_at(m_lastProgress + timeout);
        m_deadline.async_wait([self = shared_from_this(), operation, timeout](NetError error) {
            if (error || operation != self->m_timedOperation) return;
            if (Clock::now() < self->m_lastProgress + timeout) return self->AwaitDeadline(operation, timeout);
            self->m_timedOut = true;
            self->Abort();
        });
    }

    // A composed operation that is between two steps would miss a cancellation, but fails its next step.
    void Abort() {
        NetError ignored;
        m_socket.shutdown(SHeldSocket::shutdown_both, ignored);
        m_socket.cancel(ignored);
    }

    SHeldSocket m_socket;
    asio::steady_timer m_deadline{m_socket.get_executor()};
    Clock::time_point m_lastProgress;
    asio::steady_timer m_wake{m_socket.get_executor()};
    uint64_t m_timedOperation = 0;
    size_t m_transferred = 0;
    bool m_watchingPeer = false;
    bool m_peerHasStirred = false;
    bool m_timedOut = false;
    bool m_woken = false;
    bool m_interrupted = false;
};
