#include <stdexcept>
#include <thread>

#include "worker/link/worker_connection.h"
#include "worker_test.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr char kTwoPages[] = "begin pre post info pre post info end(0)";

class ScanWorkerFixture : public WorkerTest {
protected:
    void SetFault(const char* kind) {
        m_scanner.SetScript(FormatString(
            R"({"sheets": 3, "resolution": 50, "trace": true, "fault": {"page": 2, "kind": "%s"}})", kind));
    }

    // Runs the action on another thread as the second page of the next scan begins.
    void AtSecondPage(std::function<void()> action) {
        m_client->m_evtPreTransfer += {this, [this, action, page = std::make_shared<int>()] {
                                           if (++*page == 2) std::jthread{action};
                                       }};
    }

    // Runs the action on another thread while the driver is handing over the second page.
    std::jthread DuringSecondTransfer(std::function<void()> action) {
        return std::jthread([this, action](std::stop_token over) {
            while (!over.stop_requested() && CountTransfers() < 2)
                std::this_thread::yield();
            action();
        });
    }

    ptrdiff_t CountTransfers() const {
        return std::ranges::count_if(m_scanner.Trace(), [](auto& call) { return call.starts_with("IMAGENATIVEXFER"); });
    }

    void ExpectThatTheNextScanWorks() {
        EXPECT_THAT(PageNumbers(), ElementsAre(1));
        m_scanner.SetScript(R"({"sheets": 2, "resolution": 50})");
        // As the page's CloseSource does: a source that went with a worker is the page's to give up.
        m_client->StartAfresh([this] { return m_client->CloseSource(); });
        EXPECT_EQ(Scan(), kTwoPages);
        EXPECT_THAT(PageNumbers(), ElementsAre(1, 1, 2));
    }
};

// Each test runs with every scan worker that the build has laid beside the suite: a 64-bit suite's client then talks
// with a 32-bit worker too, as the 64-bit service does.
class ScanWorkerTest : public ScanWorkerFixture, public testing::WithParamInterface<SScanWorker> {
protected:
    ScanWorkerTest() { Use(GetParam()); }
};

// Scans in this process, for comparison.
class LocalScan : public CMultiImageTWAIN {
public:
    LocalScan() {
        const UniqueWindow window(::CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
        SetTWAINWindowHandle(window.get(), nullptr);
        m_bShowUI = false;
        MSG message;
        m_scanning = SelectSourceByIndex(0) && EnableSource();
        while (m_scanning && ::GetMessageW(&message, nullptr, 0, 0) > 0)
            TranslateDSMMessage(message);
        ResetTwainSession();
    }

private:
    void OnPostAllTransfers() override { m_scanning = false; }
    bool m_scanning = false;
};

TEST_P(ScanWorkerTest, TwoFullPagesArriveIdenticalWithTheirEventsInOrder) {
    m_scanner.SetScript(R"({"sheets": 2, "resolution": 300})");
    EXPECT_EQ(Scan(), kTwoPages);

    LocalScan expected;
    ASSERT_EQ(m_client->GetImageCount(), 2);
    for (const int32_t page : {0, 1}) {
        const GlobalBlock scanned = m_client->CloneImageData(page);
        EXPECT_GT(scanned.size(), 25'000'000u);
        EXPECT_TRUE(SameDib(scanned, expected.CloneImageData(page)));
    }
}

TEST_P(ScanWorkerTest, ASourceThatCannotBeEnabledEndsTheScanAlsoWhereADialogWouldStay) {
    m_scanner.SetScript(R"({"sheets": 0})");
    EXPECT_EQ(Scan(), "end(-1029)");

    SetFault("offline");
    m_client->SetIfShowUI(true);
    m_client->SetIfDisableSourceAfterAcquire(false);
    EXPECT_FALSE(m_client->CTwainBase::EnableSource());
    EXPECT_THAT(m_events, ElementsAre("end(-1029)", "end(-1023)"));
}

TEST_P(ScanWorkerTest, TheDriversDialogEndsItsRequestWhenItCloses) {
    m_scanner.SetScript(R"({"sheets": 1, "resolution": 50, "dialog": "scan-and-close"})");
    m_client->SetIfShowUI(true);
    m_client->SetIfDisableSourceAfterAcquire(false);
    EXPECT_EQ(Scan(), "begin pre post info closed end(-1032)");

    // The settings dialog alone transfers nothing, and closes with OK or without.
    for (const auto& [dialog, error] : {std::pair("scan", 0), std::pair("close", -1032)}) {
        m_scanner.SetScript(FormatString(R"({"dialog": "%s"})", dialog));
        m_client->CloseSource();  // the script counts from the next opening
        m_events.clear();
        m_client->EnableSourceUI();
        EXPECT_THAT(m_events, ElementsAre("closed")) << dialog;
        EXPECT_EQ(Error(), error) << dialog;
    }
}

TEST_P(ScanWorkerTest, AJamLeavesTheSourceReadyForSettingsInTheSameWorker) {
    SetFault("jam");
    ASSERT_TRUE(m_client->OpenSource());
    m_client->CTwainBase::EnableSource();
    EXPECT_EQ(JoinStrings(m_events, " "), "begin pre post info pre error end(-1020)");
    EXPECT_TRUE(m_client->SetTransferMode(TWSX_MEMORY)) << Error();
    ExpectThatTheNextScanWorks();
}

TEST_P(ScanWorkerTest, ACrashCostsNoPage) {
    SetFault("crash");
    EXPECT_EQ(Scan(), "begin pre post info pre end(-2415)");
    EXPECT_EQ(Error(), -2415);
    ExpectThatTheNextScanWorks();
}

// A page's choice that ends in an exception has chosen nothing: the source that went with the worker stays lost, and
// what would have been set on it is refused until the page chooses again.
TEST_P(ScanWorkerTest, AChoiceThatThrowsLeavesALostSourceLost) {
    SetFault("crash");
    EXPECT_EQ(Scan(), "begin pre post info pre end(-2415)");
    EXPECT_THROW(m_client->StartAfresh([]() -> bool { throw std::runtime_error("no choice"); }), std::runtime_error);
    EXPECT_FALSE(m_client->SetTransferMode(TWSX_MEMORY));
    EXPECT_EQ(Error(), -2415);
    ExpectThatTheNextScanWorks();
}

TEST_P(ScanWorkerTest, AKillCostsNoPage) {
    SetFault("hold");
    AtSecondPage([] { ::TerminateProcess(RunningWorkers().at(0).get(), 1); });
    EXPECT_EQ(Scan(), "begin pre post info pre end(-2415)");
    ExpectThatTheNextScanWorks();
}

TEST_P(ScanWorkerTest, ACancelIsTheWayOutOfAHang) {
    SetFault("hang");
    m_client->SetSessionTimeout(SessionTimeout::PageTransfer, 1);
    const std::jthread user = DuringSecondTransfer([&] { m_client->CancelAllPendingTransfers(); });
    EXPECT_EQ(Scan(), "begin pre post info pre end(-1032)");
    ExpectThatTheNextScanWorks();
}

struct Cancel {
    const char* name;
    std::function<void(CTwainClient&)> run;
    bool dialogStays = false;
};

class CancelledScanTest : public ScanWorkerFixture,
                          public testing::WithParamInterface<std::tuple<SScanWorker, Cancel>> {
protected:
    CancelledScanTest() { Use(std::get<0>(GetParam())); }
    const Cancel& Way() const { return std::get<1>(GetParam()); }
};

std::string CancelName(const testing::TestParamInfo<std::tuple<SScanWorker, Cancel>>& test) {
    return std::get<1>(test.param).name + ScanWorkerName({std::get<0>(test.param), test.index});
}

TEST_P(CancelledScanTest, TheSheetUnderWayStillArrivesAndNoOtherIsFed) {
    SetFault("hold");
    m_client->SetSessionTimeout(SessionTimeout::PageTransfer, kPatienceMs);
    m_client->SetIfShowUI(Way().dialogStays);
    m_client->SetIfDisableSourceAfterAcquire(!Way().dialogStays);
    const std::jthread user = DuringSecondTransfer([&] {
        Way().run(*m_client);
        Way().run(*m_client);
        m_scanner.Release();
    });
    EXPECT_EQ(Scan(), "begin pre post info pre post info end(-1032)");
    EXPECT_THAT(PageNumbers(), ElementsAre(1, 2));
    EXPECT_EQ(CountTransfers(), 2);
}

INSTANTIATE_TEST_SUITE_P(, CancelledScanTest,
                         testing::Combine(testing::ValuesIn(ScanWorkersBesideTheSuite()),
                                          testing::Values(Cancel{"Cancel", &CTwainClient::CancelAllPendingTransfers},
                                                          Cancel{"CloseWithDialog", &CTwainClient::CloseSource, true},
                                                          Cancel{"CancelAndExit", &CTwainClient::CancelScanAndExit})),
                         CancelName);

TEST_P(ScanWorkerTest, APageThatTheListRefusesStopsTheFeeder) {
    m_scanner.SetScript(R"({"sheets": 9, "resolution": 50, "trace": true})");
    AtSecondPage([&] {
        m_client->SetIfAllowLocalCache(false);
        m_client->SetBufferMemoryLimit(1);
    });
    EXPECT_EQ(Scan(), "begin pre post info pre end(-2130)");

    for (const UniqueHandle& worker : RunningWorkers())
        ::WaitForSingleObject(worker.get(), kPatienceMs);
    EXPECT_EQ(CountTransfers(), 2);
    EXPECT_THAT(PageNumbers(), ElementsAre(1));
}

// The worker decodes what its driver compressed. A page that it cannot decode fails the scan with the decoder's error,
// as one that the list refuses does, and the pages before it stay.
TEST_P(ScanWorkerTest, ACompressedPageThatCannotBeDecodedStopsTheFeeder) {
    SetFault("cut-jpeg");
    ASSERT_TRUE(m_client->OpenSource() && m_client->SetTransferMode(TWSX_MEMORY));
    m_client->SetCapability(ICAP_COMPRESSION);
    m_client->SetCapType(TWON_ONEVALUE);
    m_client->SetCapValue(TWCP_JPEG);
    ASSERT_TRUE(m_client->CapSetRouted()) << Error();

    m_client->AcquireImage();
    EXPECT_EQ(JoinStrings(m_events, " "), "begin pre post info pre end(-2521)");
    for (const UniqueHandle& worker : RunningWorkers())
        ::WaitForSingleObject(worker.get(), kPatienceMs);
    EXPECT_EQ(m_client->GetImageCount(), 1);
    ExpectThatTheNextScanWorks();
}

TEST_P(ScanWorkerTest, AHangingSourceListTimesOut) {
    SetFault("hang-on-list");
    m_client->SetSessionTimeout(SessionTimeout::EnumSource, 1);
    EXPECT_FALSE(m_client->OpenSourceManager());
    EXPECT_EQ(Error(), -2415);
}

TEST_P(ScanWorkerTest, DuringAScanOthersAreRefusedAndACancelClosesTheScannerInOrder) {
    m_scanner.SetScript(R"({"sheets": 3, "resolution": 50, "trace": true})");
    UniqueHandle worker;
    AtSecondPage([&] {
        worker = std::move(RunningWorkers().at(0));
        EXPECT_FALSE(m_client->CapGet());
        EXPECT_EQ(Error(), -2007);
        m_client->CancelAllPendingTransfers();
    });
    EXPECT_EQ(Scan(), "begin pre post info pre end(-1032)");

    ASSERT_EQ(::WaitForSingleObject(worker.get(), kPatienceMs), WAIT_OBJECT_0);
    const std::string trace = JoinStrings(m_scanner.Trace(), " ");
    EXPECT_THAT(trace, testing::ContainsRegex("PENDINGXFERS RESET.*DISABLEDS.*CLOSEDS"));
    EXPECT_EQ(CountTransfers(), 1);
    ExpectThatTheNextScanWorks();
}

TEST_P(ScanWorkerTest, AWorkerThatDiedWhileIdleIsReplacedForTheChosenSource) {
    m_scanner.AddSource("Zeta");
    ASSERT_TRUE(m_client->SelectSourceByIndex(1));
    m_client->CloseWorkerProcess();
    ASSERT_TRUE(m_client->OpenSource()) << Error();
    EXPECT_EQ(m_client->GetCurrentSourceName(), "Zeta");
}

// Each driver type has a manager only in its own program; a scan worker that cannot run leaves its type without one.
TEST_F(ScanWorkerFixture, AWorkerThatCannotRunLeavesItsTypeWithoutAManager) {
    wchar_t system[MAX_PATH];
    ASSERT_NE(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    m_home.Write("not-a-program.exe", "MZ, and nothing that runs");
    const std::string endsAtOnce = m_home.Path("ends-at-once.exe");
    ASSERT_TRUE(::CopyFileW((std::wstring(system) + L"\\hostname.exe").c_str(), ToWidePath(endsAtOnce).c_str(), FALSE));

    for (const char* program : {"missing.exe", "not-a-program.exe", "ends-at-once.exe"}) {
        m_home.Set("scan0", program);
        EXPECT_FALSE(m_client->OpenSourceManager()) << program;
        EXPECT_EQ(Error(), -1030) << program;
    }
    // The other type's worker is none the worse for it.
    m_home.Set("scan5", kScanWorkerFile);
    m_client->SetImageCaptureDriverType(TwainDriverType::Twain64);
    EXPECT_TRUE(m_client->OpenSourceManager()) << Error();
}

// One that ended before it connected, as a worker killed then does, had been given nothing: the next is started for
// the request, and the type still has its manager.
TEST_F(ScanWorkerFixture, AWorkerThatDiedBeforeItConnectedIsReplacedForTheRequest) {
    if (kIs32BitProcess) GTEST_SKIP() << "the double is a 64-bit program";
    // Beside the manager, as the worker is.
    m_home.Write("late-scan-worker.exe",
                 ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\late-scan-worker.exe")));
    m_home.Set("scan0", "late-scan-worker.exe");
    EXPECT_TRUE(m_client->OpenSourceManager()) << Error();
    EXPECT_EQ(Scan(), kTwoPages);
}

TEST_P(ScanWorkerTest, ARemotePageSeesTheDriversDialogUntilTheScanEnds) {
    m_scanner.SetScript(R"({"dialog": "wait"})");
    m_client->SetIfShowUI(true);
    m_client->SetTransferOptions(TransferOption::kDefault | TransferOption::kRemoteStatus);
    std::string firstCapture;
    m_client->m_evtRemoteScanStatus += {this, [&](const std::string& json) {
                                            if (firstCapture.empty()) firstCapture = json;
                                            m_client->CancelAllPendingTransfers();
                                        }};
    EXPECT_EQ(Scan(), "end(-1032)");
    m_client->ClearEvents();
    EXPECT_THAT(firstCapture, HasSubstr(R"("img":"data:image/png;base64,iVBOR)"));
}

// The service's side is played by hand.
TEST_P(ScanWorkerTest, StrayRequestsGetErrorsAndLeaveTheRunningScanAlone) {
    CClientProxy link(WorkerKind::Scan, {[&] { return m_home.Path(GetParam().file); }, [] {}, [](Packet) {}});
    ASSERT_EQ(link.CreateTwainServerIfNotExist(WorkerStart::AndWait), ErrorCode::Success);
    const auto worker = link.GetConnection();
    const GlobalBlock state = m_client->SaveTwainBaseforServer();
    const auto ask = [&](MemberId operation, ByteView payload) {
        const auto task = worker->Tasks().Add({.task = operation, .sequence = NextPacketSequence()});
        worker->Send(task->Request(), payload);
        return task;
    };
    const auto failureOf = [](const PendingTaskPtr& task) { return +task->Await(kPatienceMs).value().header.error; };

    EXPECT_EQ(failureOf(ask(MemberId::OpenSource, state.bytes().first(100))), -1002);
    EXPECT_EQ(failureOf(ask(MemberId::LoadFile, AsBytes("no record"))), -1001);
    EXPECT_EQ(failureOf(ask(MemberId::Authenticate, {})), -1001);
    m_client->LoadTwainBaseforClient(ask(MemberId{9999}, state)->Await(kPatienceMs).value().payload);
    EXPECT_EQ(Error(), -2118);

    const auto scan = ask(MemberId::EnableSource, state);
    int pages = 0;
    for (TaskPackageHeader event; event.event != PacketEvent::PostAllTransfers;) {
        event = scan->Await(kPatienceMs).value().header;
        pages += event.event == PacketEvent::Image;
        if (event.event == PacketEvent::PreTransfer) {
            EXPECT_EQ(failureOf(ask(MemberId::CapGet, state)), -2007);
        }
        event.status = PacketStatus::Acknowledgement;
        if (NeedsAcknowledgement(event.event)) worker->Send(event);
    }
    EXPECT_EQ(pages, 2);
}

INSTANTIATE_TEST_SUITE_P(Each, ScanWorkerTest, testing::ValuesIn(ScanWorkersBesideTheSuite()), ScanWorkerName);

}  // namespace
