#include "foundation/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kForever = std::chrono::hours(1);  // a wake-up that never comes hangs the test

class MemoryBudgetTest : public testing::Test {
protected:
    std::future<bool> ReserveOnOtherThread(uint64_t bytes, std::string owner = {}) {
        return std::async(std::launch::async,
                          [this, bytes, owner] { return m_budget.Reserve(bytes, kForever, owner).has_value(); });
    }

    void AwaitWaiters(size_t count) const {
        while (m_budget.Waiting() != count)
            std::this_thread::yield();
    }

    CMemoryBudget m_budget{100};
};

TEST_F(MemoryBudgetTest, ARequestThatFindsNoRoomInTimeIsRefusedAndCostsNothing) {
    auto held = m_budget.Reserve(60, 0ms);
    ASSERT_TRUE(held);
    EXPECT_FALSE(m_budget.Reserve(50, 20ms));
    EXPECT_EQ(m_budget.Reserved(), 60u);
    EXPECT_EQ(m_budget.Waiting(), 0u);
    EXPECT_TRUE(m_budget.Reserve(20, 0ms, "other"));
}

TEST_F(MemoryBudgetTest, AReleaseWakesTheWaitersInTurn) {
    std::optional<CMemoryBudget::Reservation> held = m_budget.Reserve(60, 0ms);
    std::future<bool> first = ReserveOnOtherThread(70);
    AwaitWaiters(1);
    std::future<bool> second = ReserveOnOtherThread(70, "second");
    AwaitWaiters(2);

    held.reset();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(m_budget.Reserved(), 0u);  // the waiters' own went with their threads' scopes
}

TEST_F(MemoryBudgetTest, ARequestAloneIsGrantedWhateverItsSizeAndReleasedOnce) {
    std::optional<CMemoryBudget::Reservation> large = m_budget.Reserve(150, 0ms);
    ASSERT_TRUE(large);
    EXPECT_FALSE(m_budget.Reserve(1, 0ms));

    std::optional<CMemoryBudget::Reservation> moved = std::move(large);
    large.reset();
    EXPECT_EQ(m_budget.Reserved(), 150u);
    moved.reset();
    EXPECT_EQ(m_budget.Reserved(), 0u);
    EXPECT_TRUE(m_budget.Reserve(100, 0ms));
}

TEST_F(MemoryBudgetTest, AnOwnerHoldsHalfOfWhatTheOthersLeaveAndThoseAfterItDoNotWaitForItsRoom) {
    std::optional<CMemoryBudget::Reservation> first = m_budget.Reserve(30, 0ms, "a");
    std::future<bool> beyondItsShare = ReserveOnOtherThread(30, "a");
    AwaitWaiters(1);
    std::optional<CMemoryBudget::Reservation> other = m_budget.Reserve(30, 0ms, "b");
    ASSERT_TRUE(other);
    EXPECT_FALSE(m_budget.Reserve(10, 0ms, "b")) << "half of the 70 that \"a\" leaves is 35";
    EXPECT_TRUE(m_budget.Reserve(5, 0ms, "b"));
    std::optional<CMemoryBudget::Reservation> third = m_budget.Reserve(20, 0ms, "c");
    EXPECT_TRUE(third);
    EXPECT_EQ(m_budget.Waiting(), 1u);

    first.reset();
    other.reset();
    EXPECT_TRUE(beyondItsShare.get());
    EXPECT_EQ(m_budget.Reserved(), 20u);
}

TEST_F(MemoryBudgetTest, OneThatTakesAllTheRoomAloneLeavesEachOtherOwnerHalfOfWhatIsLeft) {
    const auto large = m_budget.Reserve(80, 0ms, "a");
    ASSERT_TRUE(large);
    EXPECT_FALSE(m_budget.Reserve(1, 0ms, "a"));
    EXPECT_FALSE(m_budget.Reserve(11, 0ms, "b"));
    const auto small = m_budget.Reserve(10, 0ms, "b");
    EXPECT_TRUE(small);
    EXPECT_TRUE(m_budget.Reserve(5, 0ms, "c"));
}

TEST_F(MemoryBudgetTest, ReservationsFromManyThreadsTogetherNeverPassTheBudget) {
    std::atomic<uint64_t> inUse = 0;
    std::atomic<bool> overdrawn = false;
    std::vector<std::thread> threads;
    for (unsigned seed = 0; seed < 8; ++seed) {
        threads.emplace_back([&, seed] {
            std::mt19937 random(seed);
            for (int round = 0; round < 300; ++round) {
                const uint64_t bytes = std::uniform_int_distribution<uint64_t>(10, 60)(random);
                const auto reservation = m_budget.Reserve(bytes, kForever, std::to_string(seed % 3));
                if (!reservation || (inUse += bytes) > m_budget.Capacity()) overdrawn = true;
                inUse -= bytes;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overdrawn);
    EXPECT_EQ(m_budget.Reserved(), 0u);
}

}  // namespace
