#include "host/accept.h"

#include <gmock/gmock.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <deque>
#include <vector>

namespace asio = boost::asio;
using NetError = boost::system::error_code;
using std::chrono::milliseconds;
using testing::ElementsAre;

namespace {

// An acceptor whose accepts end as it is told, in turn. Its sockets are numbers.
struct SScriptedAcceptor {
    asio::io_context& context;
    std::deque<NetError> outcomes;
    bool open = true;

    bool is_open() const { return open; }

    template <class Token>
    auto async_accept(int& socket, Token&& token) {
        return asio::async_initiate<Token, void(NetError)>(
            [this, &socket](auto handler) {
                const NetError outcome = outcomes.front();
                outcomes.pop_front();
                if (!outcome) ++socket;
                asio::post(context, [handler = std::move(handler), outcome]() mutable { handler(outcome); });
            },
            token);
    }
};

// A timer that keeps the pauses asked of it and lets each pass at once.
struct SRecordingTimer {
    asio::io_context& context;
    std::vector<milliseconds> pauses;

    void expires_after(milliseconds pause) { pauses.push_back(pause); }

    template <class Token>
    auto async_wait(Token&& token) {
        return asio::async_initiate<Token, void(NetError)>(
            [this](auto handler) {
                asio::post(context, [handler = std::move(handler)]() mutable { handler(NetError()); });
            },
            token);
    }
};

struct SAccepts {
    std::vector<NetError> results;
    int sockets = 0;
    std::vector<std::string> log;
};

SAccepts AcceptTimes(size_t count, SScriptedAcceptor& acceptor, SRecordingTimer& timer) {
    SAccepts accepts;
    asio::co_spawn(
        acceptor.context,
        [&]() -> asio::awaitable<void> {
            for (size_t done = 0; done < count; ++done) {
                accepts.results.push_back(co_await AcceptPatiently(acceptor, accepts.sockets, timer,
                                                                   [&](auto& line) { accepts.log.push_back(line); }));
            }
        },
        [](std::exception_ptr failure) {
            if (failure) std::rethrow_exception(failure);
        });
    acceptor.context.run();
    return accepts;
}

TEST(Accept, ALastingErrorIsTriedAgainAfterLongerPausesAndToldOnceARun) {
    asio::io_context context;
    const NetError noHandles = asio::error::no_descriptors, noBuffers = asio::error::no_buffer_space;
    SScriptedAcceptor acceptor{
        context, {noHandles, noHandles, noHandles, noHandles, noHandles, noHandles, {}, {}, noBuffers, noBuffers, {}}};
    SRecordingTimer timer{context};

    const SAccepts accepts = AcceptTimes(3, acceptor, timer);
    EXPECT_THAT(accepts.results, ElementsAre(NetError(), NetError(), NetError()));
    EXPECT_EQ(accepts.sockets, 3);
    EXPECT_THAT(timer.pauses,
                ElementsAre(milliseconds(100), milliseconds(200), milliseconds(400), milliseconds(800),
                            milliseconds(1000), milliseconds(1000), milliseconds(100), milliseconds(200)));
    EXPECT_THAT(accepts.log, ElementsAre(testing::StartsWith("cannot accept a connection ("),
                                         "accepting connections again, after 6 failures",
                                         testing::StartsWith("cannot accept a connection ("),
                                         "accepting connections again, after 2 failures"));
}

}  // namespace
