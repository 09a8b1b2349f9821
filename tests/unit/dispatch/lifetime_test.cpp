/*
 * Reviews a ClientLifetime at times that the test sets through At, without a clock or a thread.
 * Use, work, handshakes, a lost page and the machine's sleep together decide whether the client is
 * kept, releases its devices or closes.
 */
#include <gtest/gtest.h>

#include "dispatch/client_lifetime.h"
#include "dispatch/twain_task.h"

namespace {

using enum ClientLifetime::Verdict;

class Lifetime : public testing::Test {
protected:
    ClientLifetime::Verdict At(int64_t now) {
        circumstances.now = now;
        return client.Review(circumstances);
    }

    ClientLifetime client;
    // The timeout is in seconds but the times are in milliseconds: idle from 10'000, a client
    // closes at 15'000.
    ClientLifetime::Circumstances circumstances{.closeTimeout = 5};
};

TEST_F(Lifetime, IdlenessCountsFromTheEndOfCallsAndWork) {
    client.AddUse();
    EXPECT_EQ(At(10'000), Keep);
    client.EndUse(10'000);
    EXPECT_EQ(At(14'999), Keep);

    // A review that sees work restarts the count, so the close moves from 15'000 to 65'000.
    circumstances.hasWork = true;
    EXPECT_EQ(At(60'000), Keep);
    circumstances.hasWork = false;
    EXPECT_EQ(At(64'999), Keep);
    EXPECT_EQ(At(65'000), Close);
}

TEST_F(Lifetime, AHandshakeKeepsAClientUntilItsPageGoesEvenWithWork) {
    client.OnHandshake();
    EXPECT_EQ(At(100'000), Keep);

    client.OnPageGone(100'000);
    circumstances.hasWork = true;
    EXPECT_EQ(At(104'999), Keep);
    EXPECT_EQ(At(105'000), Close);
}

TEST_F(Lifetime, DevicesAreReleasedOnceAndAgainAfterAFailureOrAHandshake) {
    circumstances.closeTimeout = kNeverClose;
    EXPECT_EQ(At(5'000), ReleaseDevices);
    // The failure starts a new wait of five seconds.
    client.OnReleaseFailed(5'000);
    EXPECT_EQ(At(9'999), Keep);
    EXPECT_EQ(At(10'000), ReleaseDevices);
    EXPECT_EQ(At(500'000), Keep);

    client.OnHandshake();
    EXPECT_FALSE(client.AwaitsRelease());
    client.OnPageGone(500'000);
    EXPECT_EQ(At(505'000), ReleaseDevices);
}

TEST_F(Lifetime, NoClientClosesAroundTheMachinesSleep) {
    circumstances.sleeping = true;
    EXPECT_EQ(At(5'000), ReleaseDevices);
    EXPECT_EQ(At(10'000), Keep);
    // The count runs on from 10'000, the last review during sleep.
    circumstances.sleeping = false;
    EXPECT_EQ(At(14'999), Keep);
    EXPECT_EQ(At(15'000), Close);
}

}  // namespace
