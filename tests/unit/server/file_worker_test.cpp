/*
 * Runs the client's file, dialog, printing and clipboard operations against real worker processes
 * and checks what comes back. Pages are noise made from a seed, so Page(n) can be made again to
 * tell which page a result holds. An operation that shows a dialog blocks the test's thread, so a
 * helper thread started beforehand plays the user.
 */
#include <thread>

#include "support/temp_folder.h"
#include "support/window_search.h"
#include "worker/server/desktop.h"
#include "worker_test.h"

namespace {

class FileWorkerTest : public WorkerTest {
protected:
    const TempFolder m_files;  // for the files that a page names, which are never the home's

    static GlobalBlock Page(unsigned seed) { return MakeNoiseDib(300, 200, 24, seed); }

    // On an empty list the page of seed n lands at index n, which the comparisons with Page(n)
    // rely on.
    void AddPages(unsigned count) {
        for (unsigned seed = 0; seed < count; ++seed)
            m_client->AddImage({Page(seed)});
    }

    // Looks through the windows of all running workers until one has an OK button, acts on it once
    // and ends. The action runs on the helper thread. Destroying the jthread requests a stop and
    // joins, so the search also ends if no dialog ever comes up.
    static std::jthread OnceADialogIsUp(std::function<void(HWND)> action) {
        return std::jthread([action](std::stop_token over) {
            for (; !over.stop_requested(); ::Sleep(kLookAgainMs)) {
                for (const UniqueHandle& worker : RunningWorkers()) {
                    for (const HWND dialog : CollectScannerWindows(::GetProcessId(worker.get()), nullptr)) {
                        if (::GetDlgItem(dialog, IDOK)) return action(dialog);
                    }
                }
            }
        });
    }
};

TEST_F(FileWorkerTest, DocumentsAreSavedAndLoadedAgain) {
    // The pictures are compared after a round trip, which a lossy compression would not survive.
    constexpr uint32_t kLosslessPdf = 3;
    m_home.Install("QVPdfRenderx64.exe");
    m_client->SetPDFCompressionType(kLosslessPdf);
    AddPages(3);
    ASSERT_TRUE(m_client->SaveAllAsMultiPageTIFF(m_files / "a.tif")) << Error();
    ASSERT_TRUE(m_client->SaveAllAsPDF(m_files / "a.pdf")) << Error();

    for (const auto& [name, type] : {std::pair{"a.tif", ImageFileType::Tiff}, {"a.pdf", ImageFileType::Pdf}}) {
        // Emptied before each load, so the three pages counted can come only from the file.
        m_client->RemoveAllImages();
        ASSERT_TRUE(m_client->LoadImageFromFile(m_files / name, type)) << name << Error();
        ASSERT_EQ(m_client->GetImageCount(), 3);
        for (int32_t page = 0; page < 3; ++page)
            EXPECT_TRUE(SamePicture(m_client->CloneImageData(page), Page(page)));
    }
}

TEST_F(FileWorkerTest, ASaveWritesThePagesThatItWasAskedForWhateverBecomesOfTheList) {
    // The worker asks for the first page only once the user's choice has been answered.
    AddPages(3);
    // Takes the first page off the list while the save is under way. The list ends with 2 pages,
    // yet the file must hold all 3.
    m_client->m_evtGetFilePath += {this, [&](const auto&...) { m_client->RemoveImage(0); }};
    m_client->SetIfShowFileDialog(true);
    const std::jthread user = OnceADialogIsUp([](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDOK, 0); });
    ASSERT_TRUE(m_client->SaveAllAsMultiPageTIFF(m_files / "a.tif")) << Error();
    ASSERT_EQ(m_client->GetImageCount(), 2);

    m_client->RemoveAllImages();
    ASSERT_TRUE(m_client->LoadImageWithDll(AsBytes(ReadTestFile(m_files / "a.tif"))));
    ASSERT_EQ(m_client->GetImageCount(), 3);
    for (int32_t page = 0; page < 3; ++page)
        EXPECT_TRUE(SamePicture(m_client->CloneImageData(page), Page(page)));
}

TEST_F(FileWorkerTest, ADialogDoesNotKeepAWorkerThatIsToldToExit) {
    AddPages(1);
    m_client->SetIfShowFileDialog(true);
    const std::function<bool()> askingOperations[] = {
        [&] { return m_client->SaveAsPNG(m_files / "a.png", 0); },                 // on the window's thread
        [&] { return m_client->CImageOperator::ShowFileDialog({}).has_value(); },  // on one of its own
    };
    for (const auto& ask : askingOperations) {
        // This user closes the worker instead of answering, and the operation has to return false
        // rather than wait for the dialog.
        const std::jthread user = OnceADialogIsUp([&](HWND) { m_client->CloseWorkerProcess(); });
        EXPECT_FALSE(ask());
        // A worker may be gone already, which leaves nothing to wait for; any still listed must
        // end within the patience.
        for (const UniqueHandle& worker : RunningWorkers())
            ASSERT_EQ(::WaitForSingleObject(worker.get(), kPatienceMs), WAIT_OBJECT_0);
    }
}

TEST_F(FileWorkerTest, PrintingWithoutAPrinterFails) {
    // An assertion, so that the test stops before Print could reach a real printer.
    ASSERT_EQ(m_client->GetDefaultPrinterName(), "") << "scripts/wine hides the printers of the machine";
    AddPages(1);
    EXPECT_FALSE(m_client->Print(kAllImages, /*showDialog=*/false));
    EXPECT_EQ(Error(), -1001);
}

TEST_F(FileWorkerTest, AnOperationsErrorAndAnswerComeBackFromTheSameWorker) {
    EXPECT_FALSE(m_client->LoadImageFromFile(m_files / "missing.png", ImageFileType::Png));
    EXPECT_NE(Error(), 0);
    // The open handle keeps naming this one process, so the last check cannot mistake a new worker
    // for it.
    const std::vector<UniqueHandle> worker = RunningWorkers();

    // 2048 bytes are 2 times 1024, hence 2KB.
    EXPECT_EQ(m_client->GetFileSize(m_files.Write("two.bin", NoiseBytes(2048))), "2KB");
    AddPages(1);
    EXPECT_FALSE(m_client->SaveAsGIF(m_files / "a.gif", 0));
    EXPECT_EQ(Error(), -2118);
    // A wait of zero that times out means that the process still runs: neither failed operation
    // cost the worker its life.
    EXPECT_EQ(::WaitForSingleObject(worker.at(0).get(), 0), WAIT_TIMEOUT);
}

TEST_F(FileWorkerTest, APageMayRunAnotherOperationWhileItAnswersAnEvent) {
    AddPages(1);
    ASSERT_TRUE(m_client->SaveAsPNG(m_files / "a.png", 0));
    bool saved = false;
    m_client->m_evtPostLoad += {this, [&](const std::string&, bool) {
                                    // The temporary jthread is joined at the end of this
                                    // statement, so the handler returns only after the second
                                    // save. If the worker could not serve that save while the load
                                    // waits for the handler, neither would finish. Index 1 is the
                                    // loaded page, which is thus already in the list.
                                    std::jthread([&] { saved = m_client->SaveAsBMP(m_files / "b.bmp", 1); });
                                }};
    EXPECT_TRUE(m_client->LoadImageFromFile(m_files / "a.png", ImageFileType::Png));
    EXPECT_TRUE(saved);
}

TEST_F(FileWorkerTest, EachOfManyThreadsGetsItsOwnAnswers) {
    AddPages(4);
    std::vector<std::jthread> threads;
    // Each thread has a file size and a page of its own, so an answer gone astray shows: the
    // thread with n = 2 must read 3KB and get page 2 back.
    for (int32_t n = 0; n < 4; ++n) {
        threads.emplace_back([this, n] {
            const std::string name = std::to_string(n + 1);
            const std::string file = m_files.Write(name, NoiseBytes((n + 1) * 1024));
            for (int round = 0; round < 5; ++round) {
                EXPECT_EQ(m_client->GetFileSize(file), name + "KB");
                EXPECT_TRUE(m_client->SaveAsBMP(file + ".bmp", n));
                EXPECT_FALSE(m_client->FileExists(file + ".none"));
            }
            EXPECT_TRUE(SamePicture(m_client->LoadImageToDIBFromMem(AsBytes(ReadTestFile(file + ".bmp"))), Page(n)));
        });
    }
    // Joins the threads, so the count is taken once all their work is done; one worker has served
    // all four.
    threads.clear();
    EXPECT_EQ(RunningWorkers().size(), 1u);
}

TEST_F(FileWorkerTest, ImagesGoToTheWorkersClipboardAndComeBack) {
    AddPages(1);
    // Copying leaves page 0 in place, so the pasted page gets index 1 and the cropped piece below
    // gets index 2.
    ASSERT_TRUE(m_client->CopyToClipboard(0) && m_client->LoadDibFromClipboard()) << Error();
    EXPECT_TRUE(SamePicture(m_client->CloneImageData(1), Page(0)));

    ASSERT_TRUE(m_client->CropToClipboard(0, {10, 20, 40, 60}) && m_client->LoadDibFromClipboard()) << Error();
    const GlobalBlock piece = m_client->CloneImageData(2);
    // The rectangle starts at 10, 20, so the piece's first pixel is that pixel of the page.
    EXPECT_EQ(PixelAt(ViewOf(piece), 0, 0), PixelAt(ViewOf(Page(0)), 10, 20));
}

TEST_F(FileWorkerTest, TheUsersDecisionAboutASiteComesBack) {
    constexpr int kAlwaysBlockButton = 1004;
    // The links need somebody to ask; nothing here but the timeout has a value that matters to the
    // test.
    struct : IWorkerClient {
        SSourceUISettings GetSourceUISettings() const override { return {}; }
        int32_t GetWorkerTimeout(MemberId) const override { return kPatienceMs; }
        bool LoadWorkerState(ByteView) override { return false; }
        bool OnTransferFileInfo(int32_t, uint32_t) override { return true; }
        void OnPostLoadAsync(const SPostLoadEvent&, MemberId) override {}
        void OnRemoteScanStatus(const std::string&) override {}
    } asker;
    CWorkerLinks links(*m_client, asker);
    // The worker is up before the helper thread starts looking for its dialog.
    ASSERT_EQ(links.NonScanLink().CreateTwainServerIfNotExist(WorkerStart::AndWait), ErrorCode::Success);

    // Both messages are sent, not posted: the click has been handled before OK closes the dialog,
    // so the choice is in place when it is read.
    const std::jthread user = OnceADialogIsUp([](HWND dialog) {
        ::SendDlgItemMessageW(dialog, kAlwaysBlockButton, BM_CLICK, 0, 0);
        ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(links.AuthenticateInWorker("example.test", SiteAccessKind::Scanner, 0), SiteDecision::AlwaysBlock);
}

}  // namespace
