#include <atomic>
#include <vector>

#include <gmock/gmock.h>

#include "dispatch/work_group.h"
#include "foundation/handles.h"

namespace {

// Jobs that come together beyond the bound wait for a running one, and each runs once, also those that the jobs
// themselves give and those that still wait when the group is waited for.
TEST(WorkGroup, RunsEveryJobOnceAndNoMoreAtOnceThanItsBound) {
    constexpr size_t kBound = 3;
    constexpr int kJobs = 40;
    std::vector<std::atomic<int>> runs(2 * kJobs);
    std::atomic<size_t> running = 0;
    std::atomic<size_t> mostAtOnce = 0;
    std::atomic<size_t> started = 0;
    const Event allBlocked(Event::Kind::ManualReset);
    const Event proceed(Event::Kind::ManualReset);
    {
        WorkGroup group(kBound);
        for (int job = 0; job < kJobs; ++job) {
            group.Run([&, job] {
                const size_t now = ++running;
                for (size_t most = mostAtOnce; most < now && !mostAtOnce.compare_exchange_weak(most, now);) {
                }
                if (++started == kBound) allBlocked.Set();
                proceed.Wait();
                ++runs[job];
                group.Run([&, job] { ++runs[kJobs + job]; });
                --running;
            });
        }
        ASSERT_TRUE(allBlocked.Wait(60'000));
        EXPECT_EQ(started, kBound);  // the others wait for the blocked ones, not on threads of their own
        proceed.Set();
        group.Wait();
        for (const std::atomic<int>& count : runs)
            EXPECT_EQ(count, 1);
    }
    EXPECT_LE(mostAtOnce, kBound);
}

}  // namespace
