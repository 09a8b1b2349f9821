/*
 * Puts a test double of the web view application into the service's home, starts it through
 * WebviewApp and checks when it may start and how its end is reported. The home page's URL carries
 * the double's orders, such as the exit code to end with.
 */
#include "rest/webview_app.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include "support/service_home.h"

namespace {

TEST(WebviewApp, NeverFallsBackToTheSystemAccount) {
    const ServiceHome home;
    home.Write("app\\ZIDorarir.exe", ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\webview_app.exe")));
    Json::Value page;
    page["exitCode"] = 7;
    Json::Value options;
    options["homePage"] = BuildHomePageUrl("http://127.0.0.1", "", page);

    // Never set, so the wait can end only with the application itself.
    const Event never;
    // A refused start and a missing exit code both come out as nullopt; a 7 proves that the double
    // ran.
    const auto exitCode = [&](SConnectionOwner client, ServiceIdentity service) {
        const std::optional<WebviewApp> app = WebviewApp::Start(options, client, service);
        return app ? app->WaitForExit(never).exitCode : std::nullopt;
    };
    const SConnectionOwner nobody;
    const SConnectionOwner user{.processId = ::GetCurrentProcessId()};

    // In either mode the start fails only when the service is the system account and no client
    // process is known to run it for.
    for (const WorkMode mode : {WorkMode::SystemService, WorkMode::PerUser}) {
        EXPECT_EQ(exitCode(nobody, {mode, /*isSystemAccount=*/true}), std::nullopt);
        EXPECT_EQ(exitCode(user, {mode, /*isSystemAccount=*/true}), 7u);
        EXPECT_EQ(exitCode(nobody, {mode, /*isSystemAccount=*/false}), 7u);
    }
}

// The application is asked to quit, and its end is what it answers: never the code of a program that still runs.
TEST(WebviewApp, GivingUpAsksTheApplicationToQuitAndWaitsForItsEnd) {
    const ServiceHome home;
    home.Write("app\\ZIDorarir.exe", ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\webview_app.exe")));
    Json::Value options;
    options["homePage"] = BuildHomePageUrl("http://127.0.0.1", "", Json::Value());  // stays until it is asked to quit
    const std::optional<WebviewApp> app =
        WebviewApp::Start(options, {}, {WorkMode::PerUser, /*isSystemAccount=*/false});
    ASSERT_TRUE(app);

    Event giveUp(Event::Kind::ManualReset);
    // Set before the wait begins, so the application is given up at once.
    giveUp.Set();
    const WebviewApp::End end = app->WaitForExit(giveUp);
    EXPECT_TRUE(end.givenUp);
    EXPECT_EQ(end.exitCode, 0u);
    EXPECT_NE(ReadTestFile(home.Path("app\\webview.log")).find("\"quit\""), std::string::npos);
}

}  // namespace
