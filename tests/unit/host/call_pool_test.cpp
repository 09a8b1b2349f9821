#include "host/call_pool.h"

#include <gmock/gmock.h>

#include <vector>

#include "foundation/handles.h"
#include "support/patience.h"

using namespace std::chrono_literals;

namespace {

// Calls that wait until they are let go, and tell which of them have started.
class CHeldCalls {
public:
    CCallPool::Call Next(int number) {
        return [this, number] {
            {
                const std::lock_guard lock(m_mutex);
                m_started.push_back(number);
            }
            m_changed.notify_all();
            m_release.Wait(kPatienceMs);
        };
    }

    bool AwaitStarted(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                                  [&] { return m_started.size() >= count; });
    }

    std::vector<int> Started() {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }

    void ReleaseAll() { m_release.Set(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_started;
    const Event m_release{Event::Kind::ManualReset};
};

TEST(CallPool, AnOriginWhoseCallsAllBlockLeavesTheOthersTheirShare) {
    CHeldCalls held;
    CCallPool pool(4, 2, 60s);
    for (int number = 0; number < 3; ++number) {
        pool.Run("https://greedy.example", held.Next(number));
    }
    ASSERT_TRUE(held.AwaitStarted(2));

    const Event otherRan;
    pool.Run("https://other.example", [&] { otherRan.Set(); });
    EXPECT_TRUE(otherRan.Wait(kPatienceMs));
    // Two threads start the first two in either order; the third waits for its own origin's share.
    EXPECT_THAT(held.Started(), testing::UnorderedElementsAre(0, 1));

    held.ReleaseAll();
    EXPECT_TRUE(held.AwaitStarted(3));
}

TEST(CallPool, NoMoreThreadsThanItsBoundAndEveryCallRuns) {
    CHeldCalls held;
    {
        CCallPool pool(2, 2, 60s);
        for (int number = 0; number < 3; ++number) {
            pool.Run("https://page" + std::to_string(number) + ".example", held.Next(number));
        }
        ASSERT_TRUE(held.AwaitStarted(2));
        EXPECT_EQ(pool.ThreadCount(), 2u);
        EXPECT_EQ(held.Started().size(), 2u);
        held.ReleaseAll();
    }
    EXPECT_EQ(held.Started().size(), 3u);  // the pool's end ran the call that waited
}

// A burst of brief calls, as a crowd's reads of small files are, waits for the thread that runs one; one that only
// blocked calls stand before gets a thread of its own.
TEST(CallPool, BriefCallsStartAThreadOnlyWhenEveryThreadMayBlock) {
    CHeldCalls brief;
    CHeldCalls blocking;
    CCallPool pool(8, 8, 60s);
    pool.Run("https://page.example", blocking.Next(0));
    ASSERT_TRUE(blocking.AwaitStarted(1));

    pool.Run("https://page.example", brief.Next(0), CCallPool::Length::Brief);
    ASSERT_TRUE(brief.AwaitStarted(1));
    EXPECT_EQ(pool.ThreadCount(), 2u);
    for (int number = 1; number < 6; ++number) {
        pool.Run("https://crowd" + std::to_string(number) + ".example", brief.Next(number), CCallPool::Length::Brief);
    }
    EXPECT_EQ(pool.ThreadCount(), 2u);
    EXPECT_EQ(brief.Started().size(), 1u);

    brief.ReleaseAll();
    EXPECT_TRUE(brief.AwaitStarted(6));
    EXPECT_EQ(pool.ThreadCount(), 2u);
    blocking.ReleaseAll();
}

}  // namespace
