/*
 * Checks the events that a command raises for its page, and which of them hold the command up
 * until the page echoes a handle. Connect performs the handshake whose version decides the form of
 * the events; commands then go out through Call or Post, and `page` yields events and answers in
 * the order they were sent. Requests over `http` show what happens when events may not be sent or
 * cannot arrive. Further tests cover closed sockets, local access, the remembered scanner and
 * revoked tokens.
 */
#include "test_service.h"

#include "dispatch/twain_task.h"
#include "service/token_claims.h"
#include "support/test_dib.h"

namespace {

// It is no socket, so its peer cannot be shown to be this machine.
constexpr uint32_t kSocket = 0x7FF0;

class PageEvents : public DispatchTest {
protected:
    // The socket is set before the handshake, and Call takes the handshake's answer, so the next
    // message in `page` belongs to the test's own command.
    void Connect(std::vector<CommandRow> ownRows, const std::string& version = "18.5.0") {
        Start(std::move(ownRows));
        page.connection.socket = kSocket;
        Call("ActiveUI", "[\"" + version + "\"]");
    }

    // The image change marked as legacy reaches only a page with an older script, and the two with
    // JSON text only a page with a newer one. The last event asks for an echo, so the command
    // stops there when events may be sent.
    static void RaiseLoadEvents(CTwainClient& client) {
        client.m_evtPercentDone.Invoke({.percent = 50, .text = "Processing..."});
        client.m_evtBitmapChanged.Invoke({.text = "0", .type = 1, .index = 0, .count = 1, .width = 8, .legacy = true});
        client.m_evtBitmapChanged.Invoke({.text = R"({"type":1})"});
        client.m_evtBitmapChanged.Invoke({.text = R"({"type":3})"});
        client.m_evtPostLoad.Invoke("file", /*wait=*/true);
    }

    // The number shows whether image changes were held back: 0 when they went to the page as
    // events, 1 for a synchronous request.
    static CommandRow LoadCommand() {
        return Method("Load", [](CommandCall& call) {
            RaiseLoadEvents(call.client);
            return call.task.TakeHeldBitmapChanges().size();
        });
    }
};

TEST_F(PageEvents, WorkWaitsUntilThePageEchoesItsHandle) {
    Connect({LoadCommand()});
    EXPECT_EQ(Call("Load").text,
              R"({"cmdId":"","event":"OnPercentDone","id":"1","result":["0",50,"Processing...",false,""]})");
    EXPECT_EQ(page.Take().Result(), R"(["1111","{\"type\":1}"])");
    EXPECT_EQ(page.Take().Result(), R"(["1111","{\"type\":3}"])");
    // The handle is the first element of the event's result. An event that waits for nothing
    // carries "0" there.
    const std::string handle = page.Take()["result"][0].asString();

    // An echo of "0" gets no answer; if it did, each Call below would take the reply to the
    // command before it.
    Post("OnPostLoad", R"(["0"])");
    EXPECT_EQ(Call("OnPostLoad")["exception"], -2202);
    EXPECT_EQ(Call("OnPostLoad", "[987654]")["exception"], -2201);
    EXPECT_EQ(Call("OnPostLoad", '[' + handle + ']').text, R"({"cmdId":"","id":"1","method":"Load","result":[0]})");
    // A handle is good for one echo, so the repeated one is as unknown as the made-up 987654.
    EXPECT_EQ(Call("OnPostLoad", '[' + handle + ']')["exception"], -2201);
}

// A handshake with an outdated script refuses every later command, but not the echo that the running work waits for.
TEST_F(PageEvents, AnOutdatedHandshakeLeavesNoWorkWaiting) {
    Connect({LoadCommand()});
    Call("Load");
    // Call has taken the progress event, and these two are the image changes; the third message is
    // the one with the handle.
    page.Take();
    page.Take();
    const std::string handle = page.Take()["result"][0].asString();

    // "18.5" is answered like a good handshake, and only the next command shows the refusal.
    EXPECT_EQ(Call("ActiveUI", R"(["18.5"])")["method"], "ActiveUI");
    EXPECT_EQ(Call("Load")["exception"], -2207);
    EXPECT_EQ(Call("OnPostLoad", '[' + handle + ']').text, R"({"cmdId":"","id":"1","method":"Load","result":[0]})");
}

TEST_F(PageEvents, AnOlderScriptGetsImageChangesAsNumbers) {
    Connect({LoadCommand()}, "12.0.0");
    Call("Load");
    // The fields of the legacy change follow the first element in order: text "0", type 1, index
    // 0, count 1, width 8, then the values that were not set.
    EXPECT_EQ(page.Take().Result(), R"(["1111","0",1,0,1,8,0,0,0,0,-1])");
    EXPECT_EQ(page.Take()["event"], "OnPostLoad");
}

TEST_F(PageEvents, ASynchronousCommandHoldsThemBack) {
    Connect({LoadCommand()});
    // The answer arrives without an echo. The progress and image events are not sent to the page,
    // whose first message is the final event with "0" for a handle.
    Fetch("/f/", Request("Load"));
    EXPECT_EQ(http.Take().Result(), "[1]");
    EXPECT_EQ(page.Take().text, R"({"cmdId":"","event":"OnPostLoad","id":"1","result":["0","file"]})");
}

TEST_F(PageEvents, DisposeGetsThroughWhileAnEventWaits) {
    Connect({Method("AcquireImage", &CTwainClient::OnPreTransfer)});
    EXPECT_EQ(Call("AcquireImage")["event"], "OnPreTransfer");
    Post("dispose");
    // The command that was waiting is released by the dispose, and the two answers may come in
    // either order.
    const std::vector answered = {page.Take()["method"], page.Take()["method"]};
    EXPECT_THAT(answered, testing::UnorderedElementsAre("dispose", "AcquireImage"));
}

TEST_F(PageEvents, NothingWaitsForAnEchoThatCannotCome) {
    Connect({Method("AcquireImage", &CTwainClient::OnPreTransfer)});
    // Delivers nothing and returns 0, so the page cannot learn of a handle. The command must end
    // all the same, and its answer goes out over `http`.
    page.connection.send = [](uint32_t, uint64_t, const char*, const void*, uint32_t, const char*) { return 0; };
    Post("OnCaptureStart");
    Fetch("/fa/", Request("AcquireImage"));
    EXPECT_EQ(http.Take()["method"], "AcquireImage");
}

TEST_F(PageEvents, TheHandleOfAClosedSocketIsNoLongerThePages) {
    Start({});
    TwainTask task("1", TaskKind::Page, *commands);
    page.connection.socket = kSocket;
    // Handling a command from this connection ties the task to its socket, which the first close
    // then unties.
    task.HandleCommand({.connection = page.connection, .command = {.method = "OnCaptureStart"}});
    EXPECT_TRUE(task.OnSocketClosed(kSocket));
    EXPECT_FALSE(task.OnSocketClosed(kSocket)) << "the system has given it to another connection";
}

TEST_F(PageEvents, AWebcamsCaptureHasItsOwnNamesAndNeverWaits) {
    Connect({Method("CaptureImage", [](CTwainClient& client) {
        client.m_evtPreAllTransfers.Invoke(TransferSource::Webcam);
        client.m_evtPostTransfer.Invoke(TransferSource::Webcam);
    })});
    EXPECT_EQ(Call("CaptureImage")["event"], "OnCaptureStart");
    // No echo was posted between the two events, so the command went on by itself.
    EXPECT_EQ(page.Take()["event"], "OnCaptureSuccess");
    EXPECT_EQ(page.Take()["method"], "CaptureImage");
}

TEST_F(PageEvents, APeerIsJudgedAlsoWithoutAHandshake) {
    Start({Method("IsLocal", &CTwainClient::GetLocalAccess)});
    EXPECT_EQ(Call("IsLocal").Result(), "[true]");
    page.connection.socket = kSocket;
    EXPECT_EQ(Call("IsLocal").Result(), "[false]");
}

TEST_F(PageEvents, TheRememberedNetworkScannerIsFoundAgain) {
    // Stands in for the host's module call: it passes the list to the callback before it returns,
    // and gives 0 for other commands.
    page.connection.functions.moduleCallEx = [](const char*, const char*, const char* command, const char*, uint32_t,
                                                HostAnswerCallback answer, void* context) {
        const std::string_view devices = R"([{"name":"A","deviceInfo":{"UUID":"a-1"}},)"
                                         R"({"name":"B","deviceInfo":{"UUID":"b-2"}}])";
        return std::string_view(command) == "getESCLScanners" ? answer(devices.data(), devices.size(), context) : 0;
    };
    Start({Method("Select", [](CTwainClient& client) {
        return client.SelectLatestSource() ? JsonOf(client.GetDeviceJson())["name"] : Json::Value();
    })});

    // The name and the UUID are stored as Base64, and both match the second entry, so finding "B"
    // shows that the choice is not simply the first device.
    SaveLatestSource(SourceType::kEscl, AnsiToUtf8Base64("B"), AnsiToUtf8Base64("b-2"));
    EXPECT_EQ(Call("Select").Result(), R"(["B"])");
    EXPECT_EQ(Call("Select").Result(), R"(["B"])") << "as the library itself has saved it";
}

// A page whose token is revoked gains no image from the work that was under way, nor an event of one: its answer says
// that it was cancelled. Once that work has ended, work under a token that stands adds images again.
TEST_F(PageEvents, AnImageOnItsWayWhenThePagesTokenIsRevokedNeverJoinsItsList) {
    Connect({Method("LoadPage",
                    [this](CommandCall& call) {
                        // The claims must be in place before `started` is signalled, because the
                        // test revokes the token by this uid as soon as it sees the signal.
                        call.task.SetClaims(ParseTokenClaims(R"({"uid":"revoked"})"));
                        started.Put("");
                        proceed.Wait();
                        return call.client.AddImage({.data = MakeSolidDib(4, 4, kWhite)}).has_value();
                    }),
             Method("Count", &CTwainClient::GetImageCount)});
    std::vector<std::string> events;
    // Returns the next message that is no event, and keeps the names of the events it passes over
    // so that they can be checked later.
    const auto answer = [&] {
        Sent sent = page.Take();
        for (; !sent["event"].isNull(); sent = page.Take())
            events.push_back(sent["event"].asString());
        return sent;
    };

    Post("LoadPage");
    started.Take();
    TwainTask::EndWorkOfRevokedToken("revoked", {});
    // The event stays set, so the second LoadPage below does not stop at its wait.
    proceed.Set();
    const Sent cancelled = answer();
    EXPECT_EQ(cancelled["method"], "LoadPage");
    EXPECT_EQ(cancelled["exception"], -1032);
    // The answer to Count comes after whatever the cancelled work could have sent, so `events` is
    // complete for the check that follows.
    Post("Count");
    EXPECT_EQ(answer().Result(), "[0]");
    EXPECT_THAT(events, testing::Not(testing::Contains("OnBitmapChanged")));

    Post("LoadPage");
    EXPECT_EQ(answer().Result(), "[true]");
    Post("Count");
    EXPECT_EQ(answer().Result(), "[1]");
}

}  // namespace
