/*
 * Checks which commands run at the same time, which wait for each other and what a closing client
 * holds up. Blocking commands report to `started` and then stand still until `proceed` is set, so
 * a test knows exactly what is running when it posts the next command. Work is queued by the kind
 * of command within a client, while scans and OCR jobs are also limited across clients. The last
 * tests let clients end while others are in use.
 */
#include <future>

#include "dispatch/host_connection.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "test_service.h"

namespace {

using Queues = DispatchTest;

CommandRow Quick(std::string_view name) {
    return Method(name, [](CTwainClient&, std::optional<int32_t> number) { return number; });
}

TEST_F(Queues, RunSideBySideAndEachInOrder) {
    Start({Blocking("LoadSlowly"), Blocking("SaveSlowly"), Blocking("PlayVideo"), Quick("Ask"), Quick("LoadNext")});
    // Taking the signal after each post proves that all three run at once; in a shared queue the
    // second would not start, and Take would throw.
    for (const char* method : {"LoadSlowly", "SaveSlowly", "PlayVideo"}) {
        Post(method);
        started.Take();
    }
    constexpr int kCommands = 50;
    // Each LoadNext piles up behind LoadSlowly, while Ask has to be answered straight away.
    for (int number = 0; number < kCommands; ++number) {
        Post("LoadNext", '[' + std::to_string(number) + ']');
        // None of these may land behind the webcam's command, however soon it follows the answer before it.
        ASSERT_EQ(Call("Ask")["method"], "Ask");
    }

    proceed.Set();
    for (int next = 0; next < kCommands;) {
        const Sent answer = page.Take();
        // The answers of the three slow commands come in between and are skipped; those of
        // LoadNext must count from 0 to 49 without a gap.
        if (answer["method"] != "LoadNext") continue;
        EXPECT_EQ(answer["result"][0], next++);
    }
}

TEST_F(Queues, AScanConflictsWithAnotherScanOnly) {
    Start({Blocking("LoadSlowly"), Blocking("AcquireImage"), Quick("OpenSource")});
    Post("LoadSlowly");
    started.Take();
    Post("AcquireImage");
    EXPECT_EQ(Call("OpenSource")["exception"], -2007) << "while the scan waits";

    // The scan of client "1" still waits behind its load, so the scan of client "2" can start, and
    // it is this one that refuses the second OpenSource.
    Post("AcquireImage", "[]", "2");
    started.Take();
    Post("OpenSource", "[]", "2");
    EXPECT_EQ(page.Take()["exception"], -2007) << "while the scan runs";

    proceed.Set();
    for (int answers = 0; answers < 3; ++answers) {
        EXPECT_TRUE(page.Take()["exception"].isNull());
    }
    EXPECT_TRUE(Call("OpenSource")["exception"].isNull());
}

// The host sleeps the longer the quieter the library has been, which a long call must not count as.
TEST_F(Queues, TheLibraryIsBusyUntilItsLastCallEnds) {
    Start({Blocking("SetCancel")});  // answered on the host's own thread
    constexpr int64_t kAnHourOn = 3600;
    constexpr int64_t kQuietSeconds = 30;
    // Send does not return until the command has ended, so it needs a thread of its own.
    std::future<int32_t> call = std::async(std::launch::async, [&] { return Send(Request("SetCancel")); });
    started.Take();
    // Even a time an hour ahead counts as recent while the call is open.
    EXPECT_TRUE(HostActivity::IsRecent(UnixTimeSeconds() + kAnHourOn));

    proceed.Set();
    EXPECT_EQ(call.get(), 1);
    EXPECT_FALSE(HostActivity::IsRecent(UnixTimeSeconds() + kQuietSeconds + 1));
}

TEST_F(Queues, OcrJobsShareOneLimitThatOutlastsTheirClients) {
    Start({Blocking("OCROnnx")});
    auto leaving = std::make_unique<TwainTask>("2", TaskKind::Page, *commands);
    // The first job occupies the limit and the second waits in the same task, to be discarded when
    // the task goes.
    for (const char* tag : {"first", "dropped"}) {
        leaving->HandleCommand({.connection = http.connection, .command = {.method = "OCROnnx", .parameters = {tag}}});
    }
    EXPECT_EQ(started.Take(), "first");
    Post("OCROnnx", R"(["second"])");
    EXPECT_FALSE(leaving->ReleaseIfIdle());

    // The stream ends once the task has begun to stop.
    Peer video;
    leaving->Stream().Start(video.connection);
    video.Take();
    // The destructor waits for the running job, which ends only after `proceed` is set, so it must
    // not run on this thread.
    const auto closing = std::async(std::launch::async, [&] { leaving.reset(); });
    video.Take();
    EXPECT_TRUE(started.IsEmpty());

    proceed.Set();
    // The dropped job did not start, and the other client's job got its turn only after the first
    // had ended.
    EXPECT_EQ(started.Take(), "second");
    EXPECT_EQ(page.Take().Result(), R"(["second"])");
}

TEST_F(Queues, OneClientsSlowCloseHoldsUpNoOther) {
    struct SlowToClose {
        std::function<void()> onClose;
        ~SlowToClose() { onClose(); }
    };
    Start({Method("Linger", [this](CommandCall& call) {
        // The task keeps this state, whose destructor then blocks the client's close. The id is
        // copied because the function runs while the task is being destroyed.
        call.task.State<SlowToClose>().onClose = [this, id = call.task.GetId()] {
            started.Put(id);
            proceed.Wait();
        };
    })});

    // `proceed` is not set in this test, so client "1" is still closing while client "2" is made,
    // answered and disposed of.
    for (const char* id : {"1", "2"}) {
        Post("Linger", "[]", id);
        page.Take();
        EXPECT_EQ(registry->FindPresence(id), ClientPresence::Live);
        Post("dispose", "[]", id);
        page.Take();
        EXPECT_EQ(started.Take(), id);
        EXPECT_EQ(registry->FindPresence(id), ClientPresence::Closed);
    }
}

TEST_F(Queues, AClientThatEndsTakesNoOthersCacheWithIt) {
    Start({});
    // Windows tells no two folders apart by their case, and an id may be in use again while its last client closes.
    for (const char* laterId : {"a", "A"}) {
        // Both tasks exist before the earlier one ends, so its cleanup would remove the later
        // one's folder if the two shared a path.
        auto earlier = std::make_unique<TwainTask>("a", TaskKind::Page, *commands);
        const TwainTask later(laterId, TaskKind::Page, *commands);
        earlier.reset();
        EXPECT_TRUE(IsExistingFolder(later.Client().GetCacheFolder())) << laterId;
    }
}

}  // namespace
