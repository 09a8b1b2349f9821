#include "foundation/events.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "foundation/handles.h"

using testing::ElementsAre;

namespace {

struct Receiver {
    virtual void First(std::string text) { calls.push_back("first " + text); }

    bool Second(std::string text) {
        calls.push_back("second " + std::move(text));
        return true;
    }

    std::vector<std::string> calls;
};

struct Overrider : Receiver {
    void First(std::string text) override { calls.push_back("override " + text); }
};

TEST(Events, CallsEachBindingOnceInOrderUntilItIsRemoved) {
    Receiver plain;
    Overrider derived;
    events::event<std::string> event;
    event += {&plain, &Receiver::Second};
    event += {&plain, &Receiver::First};
    event += {&plain, &Receiver::Second};
    event += {&derived, &Receiver::First};
    event.Invoke("a");
    event -= {&plain, &Receiver::Second};
    event.Remove(&derived);
    event.Invoke("b");

    EXPECT_THAT(plain.calls, ElementsAre("second a", "first a", "first b"));
    EXPECT_THAT(derived.calls, ElementsAre("override a"));
}

TEST(Events, ADelegateMayChangeTheListAndTheRaisersRecord) {
    events::event<int&> event;
    const int owner = 0;
    event += {&owner, [&](int& sum) {
                  sum += 1;
                  event.Remove(&owner);
                  event += {nullptr, [](int& later) { later += 100; }};
              }};
    event += {&owner, [](int& sum) { sum += 10; }};

    int sum = 0;
    event.Invoke(sum);
    EXPECT_EQ(sum, 1);
    event.Invoke(sum);
    EXPECT_EQ(sum, 101);
}

TEST(Events, RemovalWaitsForACallOnAnotherThread) {
    events::event<> event;
    const Event entered;
    const Event removalReturned;
    std::atomic<bool> outlivedRemoval = false;
    event += {&event, [&] {
                  entered.Set();
                  while (!event.IsEmpty()) {
                  }
                  outlivedRemoval = removalReturned.Wait(50);
              }};
    std::jthread raiser([&] { event.Invoke(); });
    entered.Wait();
    event.Remove(&event);
    removalReturned.Set();
    raiser.join();
    EXPECT_FALSE(outlivedRemoval);
}

TEST(Events, ACallThatThrewIsOver) {
    events::event<> event;
    event += {&event, [] { throw std::runtime_error("failed"); }};
    EXPECT_THROW(event.Invoke(), std::runtime_error);
    std::jthread([&] { event.Clear(); }).join();
    EXPECT_TRUE(event.IsEmpty());
}

}  // namespace
