// The service's side of a request, against a worker that sends whatever the test likes.
#include "worker/link/worker_request.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "imageio/image_operator.h"
#include "imaging/dib.h"
#include "support/connected_pipe.h"
#include "support/service_home.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"
#include "worker/link/page_section.h"
#include "worker/link/worker_connection.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using enum PacketEvent;

// The worker's state is just an error code here.
class RecordingClient : public CImageOperator, public IWorkerClient {
public:
    SSourceUISettings sourceUI;
    // Tests that want the request to run out of time set 1; the others keep -1 and end some other
    // way.
    int32_t timeoutMs = -1;
    // What the request reported, in order, such as "page 0" and then "end -2415". Comparing the
    // whole list also shows that nothing was reported twice.
    std::vector<std::string> events;
    std::function<void()> onPageTaken;  // on the request's thread

private:
    // Adds the error code as it stands during the call, so "end -2415" proves that the error was
    // set before the end was reported.
    void Note(const char* event) { events.push_back(FormatString("%s %d", event, ToInt(GetErrorCode()))); }

    SSourceUISettings GetSourceUISettings() const override { return sourceUI; }
    int32_t GetWorkerTimeout(MemberId) const override { return timeoutMs; }

    // Takes exactly one ErrorCode. An empty payload or the single byte "x" is refused and leaves
    // the error code as it was, which the cases with a missing or damaged state rely on.
    bool LoadWorkerState(ByteView state) override {
        if (state.size() != sizeof(ErrorCode)) return false;
        SetErrorCode(*ValueAt<ErrorCode>(state));
        return true;
    }

    // The number is the one the request passes: pages count from 0, and -1 comes when a page is
    // announced that was never sent. The callback runs after the event is noted.
    bool OnTransferFileInfo(int32_t number, uint32_t) override {
        events.push_back(FormatString("page %d", number));
        if (onPageTaken) onPageTaken();
        return true;
    }
    void OnPostLoadAsync(const SPostLoadEvent& event, MemberId) override { events.push_back("file " + event.name); }
    void OnRemoteScanStatus(const std::string&) override {}
    void OnPostAllTransfers() override { Note("end"); }
    void OnSourceUIClose() override { Note("closed"); }
};

// Plays the worker's end of the pipe. Accept stores the header of the request, and what a script
// sends afterwards starts from a copy of it, so sequence and task match unless the script alters
// them.
class FakeWorker {
public:
    explicit FakeWorker(const std::string& name) : pipe(name) {}

    // As a worker takes a request: its receipt goes back at once, unless the worker is to die before that.
    void Accept(bool receipts) {
        pipe.Connect(INFINITE);
        // Next returns the whole packet, but the header is enough here: the scripts act by their
        // own plan, not by what the request asks for.
        request = Next(PacketStatus::Request).header;
        if (receipts) channel.Send(ReceiptOf(request), {}, INFINITE);
    }

    // Answers the heartbeats on its way, while it is to.
    Packet Next(PacketStatus status) {
        // Reads until a packet of the wanted status comes or the pipe fails. After a failure the
        // returned packet need not have that status, so a caller that cares has to check it.
        Packet packet;
        // As a worker does, it passes over what belongs to no request, such as the offer of sections.
        while (channel.Receive(packet, INFINITE) == PipeResult::Done &&
               (packet.header.status != status || packet.header.sequence == kNoSequence)) {
            // A heartbeat met while waiting for something else is sent back as it came. If a
            // heartbeat is what the caller waits for, the loop stops at it and the lines below the
            // loop answer it.
            if (packet.header.status == PacketStatus::Heartbeat && answersHeartbeats)
                channel.Send(packet.header, {}, INFINITE);
        }
        if (packet.header.status == PacketStatus::Heartbeat && answersHeartbeats)
            channel.Send(packet.header, {}, INFINITE);
        return packet;
    }

    // The change runs last, on the copy, so a script can falsify any field for one packet and
    // leave the stored request intact for the next.
    void Send(PacketEvent event, ByteView payload, const std::function<void(TaskPackageHeader&)>& change = {}) {
        TaskPackageHeader header = request;
        header.event = event;
        if (change) change(header);
        channel.Send(header, payload, INFINITE);
    }

    // The payload is the raw error code, the form that RecordingClient::LoadWorkerState accepts.
    void SendState(PacketEvent event, ErrorCode error = ErrorCode::Success) { Send(event, BytesOf(error)); }

    // Sends the code in the header and no state with it; 0 stands for a failure that gives no
    // reason.
    void Fail(int32_t error) {
        Send(None, {}, [=](auto& header) {
            header.status = PacketStatus::Failed;
            header.error = error;
        });
    }

    void Complete() {
        Send(None, AsBytes("result"), [](auto& header) { header.status = PacketStatus::Completed; });
    }

    CPipeCommunicationServer pipe;
    // Built on the pipe, so it must be declared after it: members are initialised in the order of
    // their declaration.
    CPacketChannel channel{pipe, CPacketChannel::End::Worker};
    TaskPackageHeader request;
    bool answersHeartbeats = true;
    // The service's end, from before the request is sent.
    CWorkerConnection* service = nullptr;
    // The service's reader takes a scan status once this is set, and nothing that comes after it before.
    const Event statusTaken{Event::Kind::ManualReset};
};

using Script = std::function<void(FakeWorker&)>;

// What is left after one request: the client's error code, whether the connection still stood, and
// the answer's result. If Run gave no answer, handedOver is true and the result is empty.
struct Outcome {
    int32_t error;
    bool workerKept;
    GlobalBlock result;
    bool handedOver = false;
};

// As the service has its worker's process, from which it takes the sections of pages; it cannot end it.
UniqueHandle ThisProcessAsWorker() {
    // The right to duplicate handles lets the service exchange section handles with this process.
    // PROCESS_TERMINATE is left out, so a request that gives its worker up cannot end the test
    // run.
    constexpr DWORD kRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_DUP_HANDLE;
    return UniqueHandle(::OpenProcess(kRights, FALSE, ::GetCurrentProcessId()));
}

// Runs one request on the calling thread while the script plays the worker on another. The thread
// is joined before this returns, so a test may read what its script wrote to captured variables
// without a lock.
Outcome RunAgainst(RecordingClient& client, MemberId operation, const Script& script,
                   CWorkerRequest::Delivery delivery = CWorkerRequest::Delivery::Final, bool receipts = true,
                   uint32_t silenceTimeoutMs = 0) {
    const std::string name = NewPipeName();
    FakeWorker worker(name);
    // Declared after the worker, so it is joined before the worker is destroyed. The connection
    // comes later still, so this function lets go of it before it joins.
    const std::jthread serving([&] {
        worker.Accept(receipts);
        script(worker);
    });
    const auto connection = std::make_shared<CWorkerConnection>(
        SStartedProcess{ThisProcessAsWorker()}, name, "",
        [&worker](Packet packet) {
            // Holds up the connection's reader inside its callback, so that whatever the worker
            // sends after the status stays unread in the pipe until the event is set.
            if (packet.header.event == RemoteScanStatus) worker.statusTaken.Wait(INFINITE);
        },
        [] {}, CWorkerConnection::LeftoverSettler(), silenceTimeoutMs);
    // Set before the request goes out. A script starts after Accept has received that request, so
    // it finds the pointer in place.
    worker.service = connection.get();
    EXPECT_EQ(connection->WaitForConnection(INFINITE), ErrorCode::Success);

    GlobalBlock request = PackRecord(SOperatorState(), ToRecord(operation, SaveRequest{.images = {0}}));
    auto images = CWorkerRequest::HoldImagesOf(client, operation, request);
    auto answer = CWorkerRequest(client, client, connection, {.task = operation}, images).Run(request, {}, delivery);
    // No answer means that the request may go to another worker. The connection is asked here,
    // while it is still held, since it would be gone after the return.
    if (!answer) return {ToInt(client.GetErrorCode()), connection->IsConnected(), {}, true};
    return {ToInt(client.GetErrorCode()), connection->IsConnected(), std::move(answer->result)};
}

TEST(WorkerRequestTest, WhateverFollowsAPageEndsTheScanWithAnErrorAndKeepsThePage) {
    const GlobalBlock page = MakeNoiseDib(40, 30);
    // Each misdeed comes after a page was sent whole. Where the worker breaks off, sends a size
    // that cannot be true or reports a time-out, -2415 is expected; a TWAIN condition such as a
    // paper jam comes out as the client's own -1020.
    const struct {
        const char* name;
        Script misdeed;
        int32_t error;
    } cases[] = {
        {"dies", [](auto& worker) { worker.pipe.Close(); }, -2415},
        {"dies in a packet",
         [](auto& worker) {
             // The header promises 1000 bytes and the pipe closes with none of them sent, so the
             // reader is left in the middle of a packet. It is written straight to the pipe, as
             // the channel would send a matching size.
             worker.request.size = 1000;
             worker.pipe.Write(BytesOf(worker.request), INFINITE);
             worker.pipe.Close();
         },
         -2415},
        {"announces 4 GiB", [](auto& worker) { worker.pipe.Write(BytesOf(TaskPackageHeader{.size = ~0u}), INFINITE); },
         -2415},
        {"times out", [](auto& worker) { worker.Send(OperationTimeout, {}); }, -2415},
        {"fails without a code", [](auto& worker) { worker.Fail(0); }, -1001},
        {"fails with a condition", [](auto& worker) { worker.Fail(TWCC_PAPERJAM); }, -1020},
        {"sends no state", [](auto& worker) { worker.Send(PostTransfer, {}); }, -1001},
        {"sends a damaged state", [](auto& worker) { worker.Send(PostTransfer, AsBytes("x")); }, -1001},
        {"sends half a page", [&](auto& worker) { worker.Send(Image, page.bytes().first(page.size() / 2)); }, -1090},
    };
    // The worker announces a page only once the page has answered OnPostTransfer, and may never get to it.
    for (const PacketEvent lastSent : {PostTransferAsync, PostTransfer}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(FormatString("%s after event %d", test.name, ToInt(lastSent)));
            RecordingClient client;
            // The misdeed runs last, so the page and the state are already on their way and the
            // service has to deal with them before it meets the error.
            const Outcome outcome = RunAgainst(client, MemberId::EnableSource, [&](FakeWorker& worker) {
                worker.Send(Image, page);
                worker.SendState(lastSent);
                test.misdeed(worker);
            });
            EXPECT_EQ(outcome.error, test.error);
            EXPECT_FALSE(outcome.workerKept);
            // With PostTransfer as the last event the worker never announced the page, yet the
            // client must hear of it once, and before the end.
            EXPECT_THAT(client.events, ElementsAre("page 0", "end " + std::to_string(test.error)));
            ASSERT_EQ(client.GetImageCount(), 1);
            EXPECT_TRUE(SameDib(client.CloneImageData(0), page));
        }
    }
}

// A request that the worker has begun is never run a second time: a print would print twice.
TEST(WorkerRequestTest, OnlyARequestThatADeadWorkerHadNotReceiptedIsHandedOver) {
    // With no receipt sent, closing the pipe leaves the service no sign that the request was
    // begun; with one, the same script has to end in an error.
    const Script dies = [](auto& worker) { worker.pipe.Close(); };
    const struct {
        const char* name;
        bool receipts;
        Script script;
        int32_t timeoutMs;
        bool handedOver;
    } cases[] = {
        {"dies before its receipt", false, dies, -1, true},
        {"dies after its receipt", true, dies, -1, false},
        {"dies after a page", false,
         [](auto& worker) {
             // The receipt is missing here, but a page shows just as well that the request was
             // begun.
             worker.Send(Image, MakeNoiseDib(4, 4));
             worker.pipe.Close();
         },
         -1, false},
        {"gives up on it", true, [](auto& worker) { worker.Send(OperationTimeout, {}); }, -1, false},
        // The service closes the pipe with the receipt still in it, and the worker finishes the request all the same.
        {"sends a receipt that is left unread as a send to it times out", false,
         [](FakeWorker& worker) {
             // The status stops the service's reader, so the receipt sent next stays in the pipe.
             worker.Send(RemoteScanStatus, {});
             worker.channel.Send(ReceiptOf(worker.request), {}, INFINITE);
             const std::string moreThanThePipeHolds = NoiseBytes(20'000'000);
             // The script does not read meanwhile, so 20,000,000 bytes cannot go through and the
             // send gives up after 1 ms. The reader is released after that, when the connection
             // has already failed with the receipt unread.
             EXPECT_EQ(worker.service->Send({.sequence = NextPacketSequence()}, AsBytes(moreThanThePipeHolds), 1),
                       MakeSystemErrorCode(ERROR_TIMEOUT));
             worker.statusTaken.Set();
             worker.Complete();
         },
         -1, false},
        {"stays silent", false, [](auto&) {}, 1, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingClient client;
        client.timeoutMs = test.timeoutMs;
        // MayHandOver permits the request to return without an answer; under Final, the default of
        // RunAgainst, the tests expect a dead worker to end in an error.
        const Outcome outcome = RunAgainst(client, MemberId::EnableSource, test.script,
                                           CWorkerRequest::Delivery::MayHandOver, test.receipts);
        EXPECT_EQ(outcome.handedOver, test.handedOver);
        EXPECT_FALSE(outcome.workerKept);
        if (test.handedOver) {
            // The client must look untouched: no error and no event, or the second run would add
            // to the traces of the first.
            EXPECT_EQ(outcome.error, 0);
            EXPECT_THAT(client.events, IsEmpty());
            // The next worker runs it, and its end is the only one.
            RunAgainst(client, MemberId::EnableSource, [](auto& worker) { worker.SendState(PostAllTransfers); });
            EXPECT_THAT(client.events, ElementsAre("end 0"));
        } else {
            EXPECT_EQ(outcome.error, -2415);
            // Contains instead of a full list, since the case that dies after a page also reports
            // that page.
            EXPECT_THAT(client.events, testing::Contains("end -2415"));
        }
    }
}

TEST(WorkerRequestTest, PacketsOfOtherRequestsAreIgnoredAndHandlesOnlyEchoed) {
    RecordingClient client;
    const Event bystander(Event::Kind::ManualReset);
    // A handle that is valid in this very process. If the service used the number from the packet
    // as a handle of its own, it would set this event, and the wait of 0 ms at the end would
    // succeed.
    const auto stolen = reinterpret_cast<uintptr_t>(bystander.get());
    uint64_t echoed = 0;
    const Outcome outcome = RunAgainst(client, MemberId::EnableSource, [&](FakeWorker& worker) {
        // The first packet has the wrong task, the second the wrong sequence. Had they been taken,
        // there would be an image, or the scan would have ended with a paper jam instead of 0.
        worker.Send(Image, MakeNoiseDib(4, 4), [](auto& header) { header.task = MemberId::CapGet; });
        worker.Send(PostAllTransfers, BytesOf(ErrorCode::PaperJam), [](auto& header) { ++header.sequence; });
        worker.Send(PreTransfer, BytesOf(ErrorCode::Success),
                    [&](auto& header) { header.clientEvent = header.workerEvent = stolen; });
        // The acknowledgement must bring the number back unchanged, since a worker would use it to
        // find its own event.
        echoed = worker.Next(PacketStatus::Acknowledgement).header.workerEvent;
        worker.SendState(PostAllTransfers);
    });
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(client.GetImageCount(), 0);
    EXPECT_EQ(echoed, stolen);
    EXPECT_FALSE(bystander.Wait(0));
}

TEST(WorkerRequestTest, OnlyBusyLeavesAFailingWorkerAlive) {
    RecordingClient client;
    // Busy leaves more than the worker alone: the error reaches the client, but no end is
    // reported, as no scan took place.
    const Outcome busy = RunAgainst(client, MemberId::EnableSource, [](auto& worker) { worker.Fail(-2007); });
    EXPECT_EQ(busy.error, -2007);
    EXPECT_TRUE(busy.workerKept);
    EXPECT_THAT(client.events, IsEmpty());

    // The same general failure costs the worker after OpenSource but not after CapGet, so the
    // operation decides as well as the error.
    const auto general = [](auto& worker) { worker.SendState(None, ErrorCode::GeneralFailure); };
    EXPECT_FALSE(RunAgainst(client, MemberId::OpenSource, general).workerKept);
    EXPECT_TRUE(RunAgainst(client, MemberId::CapGet, general).workerKept);
}

// As a token's revocation cuts a scan off: the worker is told to cancel everything, and its pipe closes behind the
// notice. The scan ends as cancelled, not as a worker that went silent.
TEST(WorkerRequestTest, AScanWhoseWorkerIsToldToCancelEverythingEndsAsCancelled) {
    const GlobalBlock page = MakeNoiseDib(40, 30);
    RecordingClient client;
    // Written by the worker's thread and read on the request's thread, hence atomic.
    std::atomic<CWorkerConnection*> service = nullptr;
    // As soon as the page is taken: what the worker sent after it is still unread when the notice comes, and is then
    // no longer taken. The notice goes from the request's own thread, so that no thread waits for another that waits
    // for the pipe.
    client.onPageTaken = [&] { service.load()->NotifyServerExit("revoked", PacketStatus::CancelAllAndExit); };
    const Outcome outcome = RunAgainst(client, MemberId::EnableSource, [&](FakeWorker& worker) {
        // Stored before the page is sent, because the callback may run as soon as the service has
        // taken it.
        service = worker.service;
        worker.Send(Image, page);
        worker.SendState(PostTransferAsync);
        worker.SendState(PreTransfer);
    });
    EXPECT_EQ(outcome.error, -1032);
    EXPECT_FALSE(outcome.workerKept);
    EXPECT_THAT(client.events, ElementsAre("page 0", "end -1032"));
    EXPECT_EQ(client.GetImageCount(), 1);
}

TEST(WorkerRequestTest, ASilentWorkerRunsIntoTheTimeOut) {
    RecordingClient client;
    // The receipt does go back, so this is a worker that took the request and then did nothing.
    client.timeoutMs = 1;
    const Outcome outcome = RunAgainst(client, MemberId::EnableSource, [](auto&) {});
    EXPECT_EQ(outcome.error, -2415);
    EXPECT_FALSE(outcome.workerKept);
    EXPECT_THAT(client.events, ElementsAre("end -2415"));
}

// A heartbeat is sent after half the time-out of silence, and the worker has the other half to answer it, which is far
// more than a thread needs on a busy machine.
TEST(WorkerRequestTest, OnlyAWorkerThatLeavesAHeartbeatUnansweredIsEnded) {
    // A heartbeat is due after 1,000 ms of silence. Three of them take about 3,000 ms, longer than
    // the 2,000 ms a worker may stay silent, so the first run passes only if each answer starts
    // the count again.
    constexpr uint32_t kSilenceTimeoutMs = 2'000;
    constexpr auto kFinal = CWorkerRequest::Delivery::Final;
    RecordingClient client;
    const Outcome slow = RunAgainst(
        client, MemberId::EnableSource,
        [](FakeWorker& worker) {
            // Each comes after half the time-out, so the request lasts longer than the time-out.
            for (int heartbeat = 0; heartbeat < 3; ++heartbeat)
                worker.Next(PacketStatus::Heartbeat);
            worker.SendState(PostAllTransfers);
        },
        kFinal, true, kSilenceTimeoutMs);
    EXPECT_EQ(slow.error, 0);
    EXPECT_TRUE(slow.workerKept);

    // The same client serves both runs, and the events of the first would spoil the comparison at
    // the end.
    client.events.clear();
    const Outcome stopped = RunAgainst(
        client, MemberId::EnableSource, [](FakeWorker& worker) { worker.answersHeartbeats = false; }, kFinal, true,
        kSilenceTimeoutMs);
    EXPECT_EQ(stopped.error, -2415);
    EXPECT_FALSE(stopped.workerKept);
    EXPECT_FALSE(stopped.handedOver);
    EXPECT_THAT(client.events, ElementsAre("end -2415"));
}

TEST(WorkerRequestTest, AScanGoesOnWhileTheSourcesDialogStaysOpen) {
    RecordingClient client;
    // With the dialog shown and not disabled after a batch, PostAllTransfers does not finish the
    // request: neither batch leaves an "end", and page numbers run on from one to the next.
    client.sourceUI = {.showUI = true, .disableAfterAcquire = false};
    RunAgainst(client, MemberId::EnableSource, [](FakeWorker& worker) {
        for (int batch = 0; batch < 2; ++batch) {
            worker.Send(Image, MakeNoiseDib(4, 4));
            worker.SendState(PostTransferAsync);
            worker.SendState(PostAllTransfers);
        }
        // Announces a page without having sent one since the last, which the client sees as number
        // -1.
        worker.SendState(PostTransferAsync);
        // Closing the dialog is what ends this scan. The state that comes with it sets -1032
        // before both "closed" and "end" are noted.
        worker.SendState(SourceUIClose, ErrorCode::UserCancelled);
    });
    EXPECT_THAT(client.events, ElementsAre("page 0", "page 1", "page -1", "closed -1032", "end -1032"));
}

// The worker's end of a handover, played by the test in the process that the connection names as the worker's, so that
// the sections that the service grants come here.
std::optional<PageSection> AskForSection(FakeWorker& worker, const PageSectionWish& wish) {
    // The service makes the section and its acknowledgement carries what Adopt needs to open it.
    // If the wish is refused, no acknowledgement comes, the wait ends with the pipe, and the
    // caller gets nothing.
    worker.Send(SectionWanted, BytesOf(wish));
    const Packet answer = worker.Next(PacketStatus::Acknowledgement);
    if (answer.header.status != PacketStatus::Acknowledgement) return std::nullopt;
    return PageSection::Adopt(answer.payload.bytes(), wish.size);
}

// Does not wait, for scripts that expect a refusal or close the pipe straight away.
void HandOver(FakeWorker& worker, const PageSectionRecord& record) {
    worker.Send(ImageSection, BytesOf(record));
}

// Returns true once the service has acknowledged the page. A worker has to wait for that before it
// writes another page into the same section.
bool HandOverAndWait(FakeWorker& worker, const PageSectionRecord& record) {
    HandOver(worker, record);
    return worker.Next(PacketStatus::Acknowledgement).header.status == PacketStatus::Acknowledgement;
}

// The codec is there, and yet nothing but a sound DIB is taken: the worker that holds a compressed page decodes it.
TEST(WorkerRequestTest, AScanWorkerHandsOverOnlyASoundDib) {
    const ServiceHome home;
    home.Install("QVCodecx64.dll");
    RecordingClient probe;
    const GlobalBlock page = MakeNoiseDib(40, 30, 8);
    // Changes a copy, so each case differs from a sound page in one header field. A DIB in memory
    // begins with its BITMAPINFOHEADER, which makes the cast possible.
    const auto altered = [&](const std::function<void(BITMAPINFOHEADER&)>& change) {
        GlobalBlock copy = GlobalBlock::CopyOf(page);
        change(*reinterpret_cast<BITMAPINFOHEADER*>(copy.data()));
        return copy;
    };
    const struct {
        const char* name;
        GlobalBlock bytes;
    } cases[] = {
        {"a PNG file", probe.EncodeDIBToPng(page)},
        {"a JPEG file", probe.EncodeDIBToJpeg(page, 90)},
        {"a header of an unknown size", altered([](auto& header) { header.biSize = 20; })},
        {"no width", altered([](auto& header) { header.biWidth = 0; })},
        {"no height", altered([](auto& header) { header.biHeight = 0; })},
        {"a depth that no DIB has", altered([](auto& header) { header.biBitCount = 7; })},
        {"a compressed DIB", altered([](auto& header) { header.biCompression = BI_RLE8; })},
        {"a palette of 257 colours", altered([](auto& header) { header.biClrUsed = 257; })},
        {"more rows than bytes", altered([](auto& header) { header.biHeight = 31; })},
        {"rows wider than the bytes", altered([](auto& header) { header.biWidth = 41; })},
    };
    // Both ways in must refuse the same bytes: the packet that carries the page, and the section
    // that the packet merely points to.
    for (const bool inSection : {false, true}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(FormatString("%s%s", test.name, inSection ? ", in a section" : ""));
            ASSERT_TRUE(test.bytes);
            RecordingClient client;
            const Outcome outcome = RunAgainst(client, MemberId::EnableSource, [&](FakeWorker& worker) {
                if (inSection) {
                    std::optional<PageSection> section = AskForSection(worker, {.turn = 0, .size = test.bytes.size()});
                    // The section itself is granted and filled without trouble, as its size is
                    // right; the refusal has to come from looking at the page.
                    ASSERT_TRUE(section && section->Hold(test.bytes));
                    HandOver(worker, {.turn = 0, .size = test.bytes.size()});
                } else {
                    worker.Send(Image, test.bytes);
                }
                // The worker goes on as if the page had been accepted. The single "end -1090"
                // shows that neither of these events was acted on.
                worker.SendState(PostTransferAsync);
                worker.SendState(PostAllTransfers);
            });
            EXPECT_EQ(outcome.error, ToInt(ErrorCode::BmpFormatError));
            EXPECT_FALSE(outcome.workerKept);
            EXPECT_EQ(client.GetImageCount(), 0);
            EXPECT_THAT(client.events, ElementsAre("end -1090"));
        }
    }
}

TEST(WorkerRequestTest, AFileOperationGetsAndGivesOnlyWhatItsKindAllows) {
    RecordingClient client;
    client.AddImage({MakeNoiseDib(40, 30)});
    size_t handedOut = 0;
    // Tries everything in turn whatever the operation: asks for image 0, sends a page, reports a
    // file, reports a damaged one, and completes.
    const Script greedy = [&](FakeWorker& worker) {
        worker.Send(None, {}, [](auto& header) { header.value = 0; });
        // The service answers even where it grants nothing, with an empty payload, so the script
        // does not hang.
        handedOut = worker.Next(PacketStatus::Acknowledgement).payload.size();
        worker.Send(Image, MakeNoiseDib(4, 4));
        worker.Send(PostLoadAsync, PackRecord(SPostLoadEvent{.name = "a"}));
        worker.Send(PostLoadAsync, AsBytes("damaged"));
        worker.Complete();
    };

    // For FileExists the result is all that gets through: no image goes out, no page comes in and
    // no file is reported.
    EXPECT_EQ(AsText(RunAgainst(client, MemberId::FileExists, greedy).result), "result");
    EXPECT_EQ(handedOut, 0u);
    EXPECT_THAT(client.events, IsEmpty());

    RunAgainst(client, MemberId::SaveAsPDF, greedy);
    EXPECT_EQ(handedOut, client.CloneImageData(0).size());
    // Saving hands the image out and reports the file. The damaged report is dropped without
    // ending the request, and the page is not added.
    EXPECT_THAT(client.events, ElementsAre("file a"));
    EXPECT_EQ(client.GetImageCount(), 1);

    RunAgainst(client, MemberId::LoadFile, greedy);
    EXPECT_EQ(client.GetImageCount(), 2);
}

TEST(WorkerRequestTest, ALargePageCrossesInASectionThatTheServiceMade) {
    // The third is narrower than the first at the same height, so it needs no more room than the
    // section made for the first.
    const GlobalBlock pages[] = {MakeNoiseDib(1400, 1100), MakeNoiseDib(1100, 1400), MakeNoiseDib(1300, 1100)};
    for (const GlobalBlock& page : pages) {
        ASSERT_GT(page.size(), kPageSectionThreshold);
    }

    // A load, and a scan whose pages are each announced after it.
    for (const MemberId operation : {MemberId::LoadFile, MemberId::EnableSource}) {
        SCOPED_TRACE(MemberName(operation));
        RecordingClient client;
        const Outcome outcome = RunAgainst(client, operation, [&](FakeWorker& worker) {
            std::optional<PageSection> sections[kPageSectionTurns];
            for (uint32_t number = 0; number < std::size(pages); ++number) {
                // The turns wrap around, so a section is used again once the others have had a
                // page. A new one is asked for only if the turn has none yet.
                const uint32_t turn = number % kPageSectionTurns;
                // The third page fits into the first section.
                if (!sections[turn]) {
                    sections[turn] = AskForSection(worker, {.turn = turn, .size = pages[number].size()});
                }
                ASSERT_TRUE(sections[turn]);
                ASSERT_TRUE(sections[turn]->Hold(pages[number]));
                // Waiting matters here, since the third page overwrites the first; without it the
                // service might still be reading the old one.
                ASSERT_TRUE(HandOverAndWait(worker, {.turn = turn, .size = pages[number].size()}));
                if (operation == MemberId::EnableSource) worker.SendState(PostTransferAsync);
            }
            // A load ends with a Completed packet, a scan with its last event and a state.
            if (operation == MemberId::LoadFile) worker.Complete();
            if (operation == MemberId::EnableSource) worker.SendState(PostAllTransfers);
        });
        EXPECT_EQ(outcome.error, 0);
        ASSERT_EQ(client.GetImageCount(), 3);
        for (int32_t number = 0; number < 3; ++number) {
            EXPECT_TRUE(SameDib(client.CloneImageData(number), pages[number])) << number;
        }
        if (operation == MemberId::EnableSource) {
            EXPECT_THAT(client.events, ElementsAre("page 0", "page 1", "page 2", "end 0"));
        }
    }
}

// The service takes nothing that the worker made, and holds a bad handover against the load alone. A page that was
// handed over whole before the worker died is kept.
TEST(WorkerRequestTest, ABadHandoverEndsOnlyItsLoad) {
    const GlobalBlock small = MakeNoiseDib(4, 4);
    const GlobalBlock large = MakeNoiseDib(1400, 1100);
    const uint64_t size = large.size();
    // Returns the section so that the caller keeps it open while it misbehaves. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    const auto granted = [&](FakeWorker& worker) {
        std::optional<PageSection> section = AskForSection(worker, {.turn = 0, .size = size});
        EXPECT_TRUE(section && section->Hold(large));
        return section;
    };
    // The small page always arrives first, so 1 means that the bad handover added nothing, and 2
    // that the large page was kept as well.
    const struct {
        const char* name;
        Script misdeed;
        int32_t error;
        int32_t pages;
    } cases[] = {
        {"a damaged wish", [](auto& worker) { worker.Send(SectionWanted, AsBytes("x")); }, -1090, 1},
        {"a wish for a turn that there is not",
         [&](auto& worker) { AskForSection(worker, {.turn = kPageSectionTurns, .size = size}); }, -1090, 1},
        {"a wish for more than a packet could carry",
         [](auto& worker) { AskForSection(worker, {.turn = 0, .size = uint64_t{1} << 32}); }, -1090, 1},
        {"a wish for more than a page may take",
         [](auto& worker) { AskForSection(worker, {.turn = 0, .size = kMaxDibBytes + 1}); }, -1090, 1},
        {"a damaged record", [](auto& worker) { worker.Send(ImageSection, AsBytes("x")); }, -1090, 1},
        {"a page in a turn that was never granted",
         [&](auto& worker) {
             const auto section = granted(worker);
             // The section was granted for turn 0, and the record names turn 1. The size is right,
             // so the turn alone has to cause the refusal.
             HandOverAndWait(worker, {.turn = 1, .size = size});
         },
         -1090, 1},
        {"more than the section holds",
         [&](auto& worker) {
             const auto section = granted(worker);
             // One byte beyond what was asked for, to test the limit at its edge.
             HandOverAndWait(worker, {.turn = 0, .size = size + 1});
         },
         -1090, 1},
        {"what is no page",
         [&](auto& worker) {
             auto section = granted(worker);
             // The noise replaces the sound page at the same length, so turn and size pass and the
             // content has to be checked.
             section->Hold(AsBytes(NoiseBytes(static_cast<size_t>(size))));
             HandOverAndWait(worker, {.turn = 0, .size = size});
         },
         -1090, 1},
        {"dies with its section",
         [&](auto& worker) {
             const auto section = granted(worker);
             worker.pipe.Close();
         },
         -2415, 1},
        {"dies once it has handed its page over",
         [&](auto& worker) {
             const auto section = granted(worker);
             // The pipe closes without waiting for an acknowledgement. The record is complete by
             // then, so the service must still take the page out of the section before it reports
             // the dead worker.
             HandOver(worker, {.turn = 0, .size = size});
             worker.pipe.Close();
         },
         -2415, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingClient client;
        const Outcome outcome = RunAgainst(client, MemberId::LoadFile, [&](FakeWorker& worker) {
            worker.Send(Image, small);
            test.misdeed(worker);
            // Runs after the misdeed too, and must not turn the failed load into a successful one.
            worker.Complete();
        });
        EXPECT_EQ(outcome.error, test.error);
        EXPECT_FALSE(outcome.workerKept);
        ASSERT_EQ(client.GetImageCount(), test.pages);
        EXPECT_TRUE(SameDib(client.CloneImageData(0), small));
        if (test.pages == 2) {
            EXPECT_TRUE(SameDib(client.CloneImageData(1), large));
        }
    }
}

}  // namespace
