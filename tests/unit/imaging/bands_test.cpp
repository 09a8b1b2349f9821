/*
 * Checks that ForEachBand covers the rows exactly once, finishes before it returns, and hands a
 * worker's exception to its caller.
 */
#include "imaging/bands.h"

#include <gmock/gmock.h>

#include <atomic>
#include <new>
#include <vector>

namespace {

// The extra row leaves a remainder after 40 full bands.
constexpr int kRows = 40 * kBandRows + 1;
constexpr size_t kWorthAllCores = SIZE_MAX;

TEST(Bands, EveryRowIsDoneOnceBeforeTheCallReturns) {
    std::vector<std::atomic<int>> visits(kRows);
    for (int round = 1; round <= 50; ++round) {
        ForEachBand(kRows, kWorthAllCores, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                ++visits.at(y);
            }
        });
        // A skipped row would lag behind the round, and a repeated one run ahead.
        ASSERT_EQ(std::ranges::count(visits, round, [](const auto& count) { return count.load(); }), kRows);
    }
}

TEST(Bands, AnExceptionOnAnyThreadReachesTheCaller) {
    EXPECT_THROW(ForEachBand(kRows, kWorthAllCores, [](int, int) { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
