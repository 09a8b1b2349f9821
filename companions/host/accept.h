// Accepting connections while the system refuses them. An error that lasts, such as a process without a socket or
// handle left, must not have a socket thread try again at once and for ever: after a failure the listener waits on a
// timer of its executor, 100 ms after the first and twice as long after each further one in a row, but never more than
// a second. A run of failures is told once as it begins, and once as it ends.
//
// A connection that the peer reset before it was taken fails no accept: Asio takes the next one by itself.
#pragma once

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>

inline constexpr std::chrono::milliseconds kFirstAcceptPause{100};
inline constexpr std::chrono::milliseconds kLongestAcceptPause{1000};

using AcceptLog = std::function<void(const std::string& line)>;

// Accepts the next connection into `socket`, waiting on `pause` after each failure. An error only once the acceptor
// has closed; closing it should cancel the pause.
template <class Acceptor, class Socket, class Timer>
boost::asio::awaitable<boost::system::error_code> AcceptPatiently(Acceptor& acceptor, Socket& socket, Timer& pause,
                                                                  AcceptLog log) {
    using boost::asio::redirect_error, boost::asio::use_awaitable;
    auto wait = kFirstAcceptPause;
    size_t failures = 0;
    while (acceptor.is_open()) {
        boost::system::error_code error;
        co_await acceptor.async_accept(socket, redirect_error(use_awaitable, error));
        if (!error) {
            if (failures) log("accepting connections again, after " + std::to_string(failures) + " failures");
            co_return error;
        }
        if (!acceptor.is_open()) break;
        if (failures++ == 0) log("cannot accept a connection (" + error.message() + "); trying again");
        pause.expires_after(wait);
        co_await pause.async_wait(redirect_error(use_awaitable, error));
        wait = std::min(2 * wait, kLongestAcceptPause);
    }
    co_return boost::asio::error::operation_aborted;
}
