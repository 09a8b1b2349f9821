#include "host/stop_gate.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/patience.h"

using namespace std::chrono_literals;

namespace {

TEST(StopGate, StoppingLetsNoRequestInAndWaitsForThoseInside) {
    CStopGate gate;
    ASSERT_TRUE(gate.Enter());
    EXPECT_FALSE(gate.Close(0s));
    EXPECT_FALSE(gate.Enter()) << "a request started while the service stops";

    std::jthread leaving([&] { gate.Leave(); });
    EXPECT_TRUE(gate.Close(std::chrono::milliseconds(kPatienceMs)));
    EXPECT_FALSE(gate.Enter());
}

}  // namespace
