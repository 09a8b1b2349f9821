#include "host/outbox.h"

#include <gtest/gtest.h>

#include <future>

#include "foundation/handles.h"
#include "support/patience.h"

namespace {

int Send(const COutbox& outbox, const char* text, const char* headers = nullptr) {
    return COutbox::Send(outbox.Id(), outbox.Context(), text, nullptr, 0, headers);
}

COutbox::SPeer Peer(bool connected = true) {
    return {.isConnected = [connected] { return connected; }, .wake = [] {}};
}

TEST(Outbox, AReplyThatNobodyWillReceiveIsReportedAsNotSent) {
    EXPECT_EQ(Send(COutbox(COutbox::Kind::Http, Peer(false)), "page"), 0);

    const uint32_t endedId = COutbox(COutbox::Kind::Http, Peer()).Id();
    const COutbox next(COutbox::Kind::Http, Peer());
    EXPECT_EQ(COutbox::Send(endedId, next.Context(), "late", nullptr, 0, nullptr), 0);
    EXPECT_EQ(Send(next, "first"), 1);
    EXPECT_EQ(Send(next, "second"), 0);
}

TEST(Outbox, ASlowReaderIsGivenUpAndNeverSkipsAReply) {
    COutbox outbox(COutbox::Kind::WebSocket, Peer(), 8);
    EXPECT_EQ(Send(outbox, "longer than the bound"), 1);
    EXPECT_TRUE(outbox.Take());
    EXPECT_FALSE(outbox.Take());  // by which it has been written
    EXPECT_EQ(Send(outbox, "1234") + Send(outbox, "5678"), 2);
    EXPECT_FALSE(outbox.HasOverflowed());

    EXPECT_EQ(Send(outbox, "9"), 0);
    EXPECT_TRUE(outbox.HasOverflowed());
    EXPECT_TRUE(outbox.Take());
    EXPECT_EQ(Send(outbox, "0"), 0);
}

TEST(Outbox, TheReplyThatIsBeingWrittenCountsAgainstTheBound) {
    COutbox outbox(COutbox::Kind::WebSocket, Peer(), 8);
    EXPECT_EQ(Send(outbox, "123456"), 1);
    EXPECT_TRUE(outbox.Take());
    EXPECT_EQ(Send(outbox, "789"), 0);
    EXPECT_TRUE(outbox.HasOverflowed());
}

// The sender of data to such an outbox learns whether the reply was written, and its bytes are not copied meanwhile.
// That is known only at the reply's end, which the test brings about once it holds the reply: a Send that returned
// before, when it put the reply or when it was taken, would answer both ends alike.
TEST(Outbox, AHeldSenderLendsItsBytesAndWaitsUntilTheyAreWrittenOrDropped) {
    const std::string bytes = "rendered";
    for (const bool written : {true, false}) {
        const Event woken;
        COutbox outbox(COutbox::Kind::Http, {.isConnected = [] { return true; }, .wake = [&] { woken.Set(); }});
        outbox.HoldSenderOfData();
        auto sent = std::async(std::launch::async, [&] {
            return COutbox::Send(outbox.Id(), outbox.Context(), "", bytes.data(), bytes.size(), nullptr);
        });
        ASSERT_TRUE(woken.Wait(kPatienceMs));
        std::optional<SReply> reply = outbox.Take();
        ASSERT_TRUE(reply && reply->written);
        EXPECT_EQ(reply->Data().data(), reinterpret_cast<const uint8_t*>(bytes.data()));
        EXPECT_EQ(reply->Data().size(), bytes.size());
        if (written) reply->written->set_value();
        reply.reset();
        EXPECT_EQ(sent.get(), written ? 1 : 0);
    }
}

TEST(Outbox, OnlyHeadersThatAreFitForHttpAreKept) {
    COutbox outbox(COutbox::Kind::Http, Peer());
    Send(outbox, "", R"({"http-status-code": 204, "Content-Type": "No-Content", "A": "x\r\nB: y", "C": "z"})");
    const SReply reply = outbox.Take().value();
    EXPECT_EQ(reply.status, 204u);
    EXPECT_EQ(reply.headers, (HeaderList{{"C", "z"}}));
}

}  // namespace
