#include "host/connection_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* kGreedy = "https://greedy.example";

std::vector<std::unique_ptr<CConnectionSlot>> HoldAll(COriginSlots& slots, const char* origin, size_t count) {
    std::vector<std::unique_ptr<CConnectionSlot>> held;
    for (size_t number = 0; number < count; ++number) {
        held.push_back(std::make_unique<CConnectionSlot>(slots));
        EXPECT_TRUE(held.back()->Hold(origin));
    }
    return held;
}

TEST(ConnectionSlots, AnOriginBeyondItsShareIsRefusedAndTheOthersAreNot) {
    COriginSlots slots(3);
    auto greedy = HoldAll(slots, kGreedy, 3);
    CConnectionSlot more(slots);
    EXPECT_FALSE(more.Hold(kGreedy));
    // Clients that are no browser have a share of their own.
    for (const char* other : {"https://other.example", ""}) {
        CConnectionSlot slot(slots);
        EXPECT_TRUE(slot.Hold(other)) << other;
    }
    // A connection's next request of the same origin takes no second slot.
    EXPECT_TRUE(greedy.front()->Hold(kGreedy));

    greedy.pop_back();
    EXPECT_TRUE(more.Hold(kGreedy));
}

TEST(ConnectionSlots, AConnectionHoldsOnlyTheSlotOfItsLatestOrigin) {
    COriginSlots slots(1);
    CConnectionSlot moving(slots);
    ASSERT_TRUE(moving.Hold(kGreedy));
    ASSERT_TRUE(moving.Hold("https://other.example"));
    CConnectionSlot next(slots);
    EXPECT_TRUE(next.Hold(kGreedy));

    // Refused, it holds none: the slot that it gave up is free.
    EXPECT_FALSE(moving.Hold(kGreedy));
    CConnectionSlot other(slots);
    EXPECT_TRUE(other.Hold("https://other.example"));
}

}  // namespace
