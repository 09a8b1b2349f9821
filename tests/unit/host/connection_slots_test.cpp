#include "host/connection_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* kGreedy = "https://greedy.example";
constexpr const char* kOther = "https://other.example";

using Held = std::vector<std::unique_ptr<CConnectionSlot>>;

// Takes slots for the origin until it is refused.
Held HoldShare(COriginSlots& slots, const char* origin) {
    Held held;
    while (true) {
        auto slot = std::make_unique<CConnectionSlot>(slots);
        if (!slot->Hold(origin)) return held;
        held.push_back(std::move(slot));
    }
}

TEST(ConnectionSlots, EachCrowdHoldsAThirdOfWhatTheOthersLeaveAndANewcomerIsAlwaysServed) {
    COriginSlots slots(2048);
    std::vector<Held> crowds;
    // Three pages, the clients without one, a fifth page and the host's own.
    const char* origins[] = {"https://a.example", "https://b.example",     "https://c.example", "",
                             "https://e.example", "http://127.0.0.1:18622"};
    const size_t shares[] = {512, 512, 341, 227, 152, 101};  // a quarter of all at most
    for (size_t index = 0; index < std::size(origins); ++index) {
        crowds.push_back(HoldShare(slots, origins[index]));
        EXPECT_EQ(crowds.back().size(), shares[index]) << origins[index];
    }
    // A connection's next request of the same origin takes no second slot.
    EXPECT_TRUE(crowds.front().front()->Hold(origins[0]));

    // What a crowd gives back, it may take again, but the first one's share has shrunk since the others came.
    crowds.back().pop_back();
    crowds.front().pop_back();
    CConnectionSlot again(slots);
    EXPECT_TRUE(again.Hold(origins[5]));
    EXPECT_FALSE(CConnectionSlot(slots).Hold(origins[5]));
    EXPECT_FALSE(CConnectionSlot(slots).Hold(origins[0]));
}

TEST(ConnectionSlots, AConnectionHoldsOnlyTheSlotOfItsLatestOrigin) {
    COriginSlots slots(12);
    {
        CConnectionSlot moving(slots);
        ASSERT_TRUE(moving.Hold(kGreedy));
        ASSERT_TRUE(moving.Hold(kOther));
        // The greedy origin may hold its quarter of all, and none of them is `moving`.
        EXPECT_EQ(HoldShare(slots, kGreedy).size(), 3);
    }

    const Held greedy = HoldShare(slots, kGreedy);
    ASSERT_EQ(greedy.size(), 3);
    CConnectionSlot moving(slots);
    ASSERT_TRUE(moving.Hold(kOther));
    // Refused, it holds none: the other origin's slot that it gave up is free.
    EXPECT_FALSE(moving.Hold(kGreedy));
    EXPECT_EQ(HoldShare(slots, kOther).size(), 3);
}

}  // namespace
