// The parts of a worker that can be tried without a process of their own.
#include <gmock/gmock.h>

#include <future>

#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/wait.h"
#include "imageio/gdi_plus.h"
#include "support/connected_pipe.h"
#include "support/test_dib.h"
#include "twain/twain_base.h"
#include "worker/server/exit_watchdog.h"
#include "worker/server/service_link.h"
#include "worker/server/window_watch.h"
#include "worker/server/worker_process.h"

namespace {

struct Listener : IServiceListener {
    void OnRequestQueued() override {
        ++requests;
        queued.Set();
    }
    void OnScannerUIEvent(const ScannerUIEventRecord& event) override { uiEventType = event.type; }
    void OnExit(WorkerExit how) override { exit.set_value(how); }

    int requests = 0;
    const Event queued;
    uint32_t uiEventType = 0;
    std::promise<WorkerExit> exit;
};

// A worker's link, and the service's end of its pipe.
class ConnectedServiceLink : public testing::Test {
protected:
    void SetUp() override {
        link.Start();
        ASSERT_EQ(pipe.Connect(m_name, ThisProcess().get(), 0), PipeResult::Done);
    }

private:
    const std::string m_name = NewPipeName();

protected:
    Listener listener;
    CServiceLink link{m_name, listener};
    CPipeCommunicationClient pipe;
    CPacketChannel service{pipe};
};

TEST_F(ConnectedServiceLink, SortsPacketsAndRunsNothingAfterTheExitNotice) {
    const std::array<uint32_t, 200> overlongEvent = {0, ScannerUIEventRecord::kWatchFront};
    service.Send({.task = MemberId::SendEventToScannerUI, .sequence = 1}, BytesOf(overlongEvent), INFINITE);
    for (const PacketStatus status : {PacketStatus::Heartbeat, PacketStatus::Acknowledgement, PacketStatus::Remove,
                                      PacketStatus::Request, PacketStatus::Request, PacketStatus::CancelAllAndExit}) {
        service.Send({.task = MemberId::CapGet, .sequence = 2, .status = status}, {}, INFINITE);
    }

    EXPECT_EQ(listener.exit.get_future().get(), WorkerExit::CancelAll);
    EXPECT_EQ(listener.uiEventType, ScannerUIEventRecord::kWatchFront);
    EXPECT_EQ(listener.requests, 1);
    EXPECT_FALSE(link.TakeRequest());
}

// Until then the request may still go to another worker, should this one die.
TEST_F(ConnectedServiceLink, ARequestIsReceiptedWhenItIsTakenFromTheQueue) {
    const TaskPackageHeader request = {.task = MemberId::CapGet, .sequence = 2};
    service.Send(request, {}, INFINITE);
    ASSERT_TRUE(listener.queued.Wait());

    Packet packet;
    EXPECT_EQ(service.Receive(packet, 0), PipeResult::TimedOut);
    ASSERT_TRUE(link.TakeRequest());
    ASSERT_EQ(service.Receive(packet, INFINITE), PipeResult::Done);
    EXPECT_EQ(packet.header.status, PacketStatus::Received);
    EXPECT_EQ(packet.header.task, request.task);
    EXPECT_EQ(packet.header.sequence, request.sequence);
    link.Stop();
}

TEST(ServiceLinkTest, EndsWhenTheServiceNeverComesOrFallsSilent) {
    for (const bool connects : {false, true}) {
        const std::string name = NewPipeName();
        Listener listener;
        CServiceLink link(name, listener, /*silenceTimeoutMs=*/1);
        CPipeCommunicationClient pipe;
        if (connects) pipe.Connect(name, ThisProcess().get(), 0);
        link.Start();
        EXPECT_EQ(listener.exit.get_future().get(), WorkerExit::Finish);
    }
}

TEST(WorkerProcessTest, TooFewArgumentsStartNothing) {
    const std::string arguments[] = {"-scan", "pipe", "0", "link"};
    EXPECT_EQ(RunWorkerProcess(arguments, nullptr), 0);
}

TEST(ExitWatchdogTest, StrikesOnlyWhenArmedAndOutlived) {
    const Event struck;
    const auto strike = [&] { struck.Set(); };
    CExitWatchdog{0, strike};
    CExitWatchdog(INFINITE, strike).Arm();
    EXPECT_FALSE(struck.Wait(0));

    const CExitWatchdog watchdog(0, strike);
    watchdog.Arm();
    EXPECT_TRUE(struck.Wait());
}

UniqueWindow ShowRectangle(DWORD colorStyle, RECT place) {
    UniqueWindow window(::CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE | colorStyle, place.left, place.top,
                                        place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr,
                                        nullptr));
    ::UpdateWindow(window.get());
    return window;
}

TEST(ScannerUICaptureTest, SendsOnePictureOfAllWindowsWhenItChanges) {
    std::vector<std::string> sent;
    CScannerUICapture capture([&](const std::string& json) { sent.push_back(json); });
    capture.Reset();
    EXPECT_FALSE(capture.Capture(nullptr));
    capture.Enable();
    EXPECT_TRUE(capture.Capture(nullptr));
    EXPECT_TRUE(sent.empty()) << "there is nothing to see yet";

    const UniqueWindow below = ShowRectangle(SS_BLACKRECT, {100, 100, 140, 130});
    const UniqueWindow above = ShowRectangle(SS_GRAYRECT, {120, 110, 180, 150});
    capture.Capture(nullptr);
    capture.Capture(nullptr);
    capture.Reset();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], R"({"sequence": 0, "wnds":"", "screen":[]})");

    const Json::Value json = ParseJsonObject(sent[0]);
    EXPECT_EQ(json["wnds"],
              std::to_string(HandleToLong(above.get())) + ";" + std::to_string(HandleToLong(below.get())));
    EXPECT_EQ(json["screen"][0]["wnd"].asInt(), HandleToLong(above.get()));

    const std::string url = json["screen"][0]["img"].asString();
    const GlobalBlock png = Base64DecodeToBlock(url.substr(url.find(',') + 1));
    auto decoded = GdiplusFrames(png).SaveFrameAsDIB(0);
    const DibView picture = ViewOf(decoded.value);
    ASSERT_EQ(std::pair(picture.Width(), picture.Height()), std::pair(80, 50));
    EXPECT_EQ(GrayLevel(PixelAt(picture, 75, 2)), 255) << "no window is here";
    EXPECT_NE(PixelAt(picture, 5, 5), PixelAt(picture, 70, 40));
    EXPECT_EQ(PixelAt(picture, 30, 20), PixelAt(picture, 70, 40));
}

TEST(WindowWatchTest, TheLastHoldEndsTheCaptureAndARestJobTakesNone) {
    std::vector<std::string> sent;
    const Event captured;
    const UniqueWindow dialog = ShowRectangle(SS_BLACKRECT, {100, 100, 140, 130});
    CWindowWatch watch(nullptr, {.sendCapture = [&](const std::string& json) {
                           sent.push_back(json);
                           captured.Set();
                       }});
    watch.Start();

    const CWindowWatch::Front rest(watch, TransferOption::kKeepForeground);
    std::optional<CWindowWatch::Front> outer(std::in_place, watch, TransferOption::kRemoteStatus);
    ASSERT_TRUE(WaitForObjectPumpingMessages(captured.get()));
    CWindowWatch::Front(watch, 0);
    EXPECT_THAT(sent.back(), testing::HasSubstr("img"));
    outer.reset();
    EXPECT_THAT(sent.back(), testing::HasSubstr(R"("screen":[])"));
}

}  // namespace
