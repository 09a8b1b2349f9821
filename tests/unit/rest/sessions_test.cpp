#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "dispatch/client_registry.h"
#include "dispatch/http_router.h"
#include "dispatch/twain_task.h"
#include "handlers/command_table.h"
#include "rest/front.h"
#include "support/service_home.h"

namespace {

// A request of no session's own opens one, which closes once it has been answered.
constexpr char kOpensASession[] = R"(["/api/auth/tokens",0,{},{}])";
constexpr int kSessions = 1'000;

int DropReply(uint32_t, uint64_t, const char*, const void*, uint32_t, const char*) {
    return kSent;
}

// A revocation asks every task whether it rests on the token, so each task that it meets must be whole: here sessions
// open and close beside revocations of a token that nothing rests on.
TEST(RestSessions, ARevocationMeetsOnlyWholeSessions) {
    const ServiceHome home;
    VirtualTWAINClient registry(GetCommandTable(), &GetRestFront());
    std::atomic<bool> opening = true;
    auto revocations = std::async(std::launch::async, [&] {
        size_t count = 0;
        for (; opening; ++count) {
            TwainTask::EndWorkOfRevokedToken("a token of nobody's", {});
        }
        return count;
    });

    const HostConnection connection{.send = &DropReply, .browserType = 1};
    for (int session = 0; session < kSessions; ++session) {
        ASSERT_NE(DistributeHttpRequest(registry, connection, kOpensASession, {}), 0);
    }
    opening = false;
    EXPECT_GT(revocations.get(), 0u);
}

}  // namespace
