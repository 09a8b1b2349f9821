#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "dispatch/client_registry.h"
#include "dispatch/http_router.h"
#include "dispatch/twain_task.h"
#include "handlers/command_table.h"
#include "rest/front.h"
#include "support/patience.h"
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

// Stopping tells every session, so that none waits on: here for its application, which stays until it is asked to quit,
// as a user's would. One that opens while the service stops is told too, or the stop waits for the user.
TEST(RestSessions, OneThatOpensWhileTheServiceStopsIsToldOfIt) {
    const ServiceHome home;
    home.Write("app\\ZIDorarir.exe", ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\webview_app.exe")));
    VirtualTWAINClient registry(GetCommandTable(), &GetRestFront());
    registry.StopVirtualTWAINClient();

    static std::promise<std::string> answer;
    const HostConnection connection{.send =
                                        [](uint32_t, uint64_t, const char* text, const void*, uint32_t, const char*) {
                                            answer.set_value(text);
                                            return kSent;
                                        },
                                    .browserType = 1};
    ASSERT_NE(DistributeHttpRequest(registry, connection, R"(["/api/device/capture",1,{},{}])", {}), 0);
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(std::chrono::milliseconds(kPatienceMs)), std::future_status::ready);
    EXPECT_NE(answered.get().find("-1032"), std::string::npos) << "cancelled";
    EXPECT_NE(ReadTestFile(home.Path("app\\webview.log")).find("\"quit\""), std::string::npos);
}

}  // namespace
