// A real client, worker and virtual camera: what cannot be brought about through the host.
#include <gmock/gmock.h>

#include "addons/module_shelf.h"
#include "addons/recognition_results.h"
#include "addons/webcam_records.h"
#include "client/twain_client.h"
#include "imaging/dib.h"
#include "support/test_dib.h"
#include "support/versioned_module.h"
#include "support/worker_home.h"
#include "support/zip_package.h"

using testing::ElementsAre;

namespace {

constexpr char kWebcamModule[] = "VelmaricWebcamx64_19.4.0.0410.dll";

class Webcam : public testing::Test {
protected:
    Webcam() {
        m_home.Install(kWebcamModule);
        m_client.m_evtFrameCaptured += {this, [this](int32_t) { m_frame.Set(); }};
        m_client.m_evtVideoStopped += {this, [this] { m_stopped.Set(); }};
        Record(m_client.m_evtPostTransfer, "transfer");
        Record(m_client.m_evtTransferError, "error");
        Record(m_client.m_evtPostAllTransfers, "end");
    }

    void Record(events::event<TransferSource>& event, const std::string& name) {
        event += {this, [this, name](TransferSource source) {
                      m_events.push_back(name + ' ' + std::to_string(ToInt(source)));
                  }};
    }

    void Play() {
        m_frame.Reset();
        ASSERT_TRUE(m_client.PlayVideo(VideoAction::Play)) << m_client.GetErrorText();
        ASSERT_TRUE(m_frame.Wait(kPatienceMs));
    }

    int FrameWidth() {
        const GlobalBlock frame = m_client.GetWebcamFrameDIB();
        const std::optional<DibView> view = DibView::Of(frame);
        return view ? view->Width() : 0;
    }

    WorkerHome m_home;
    const Event m_frame;
    const Event m_stopped;
    std::vector<std::string> m_events;
    CTwainClient m_client;
};

TEST_F(Webcam, TheVideoEndsWithItsWorkerAndPlaysAgainWithTheSameSettings) {
    ASSERT_TRUE(m_client.SelectWebcam("1"));
    ASSERT_TRUE(m_client.SetWebcamResolution("800 x 600"));
    ASSERT_NO_FATAL_FAILURE(Play());

    for (const UniqueHandle& worker : RunningWorkers())
        ::TerminateProcess(worker.get(), 0);
    ASSERT_TRUE(m_stopped.Wait(kPatienceMs));
    EXPECT_FALSE(m_client.GetWebcamFrameDIB());

    ASSERT_NO_FATAL_FAILURE(Play());
    const GlobalBlock frame = m_client.GetWebcamFrameDIB();
    EXPECT_EQ(DibView::Of(frame).value().Width(), 800);
}

TEST_F(Webcam, AFrameThatTheListRefusesIsAFailedCapture) {
    ASSERT_TRUE(m_client.SetWebcamResolution("1280 x 720"));
    ASSERT_NO_FATAL_FAILURE(Play());
    m_client.SetIfAllowLocalCache(false);
    m_client.SetBufferMemoryLimit(1);

    EXPECT_FALSE(m_client.CaptureImage());
    EXPECT_EQ(m_client.GetErrorCode(), ErrorCode::MemoryLimitExceeded);
    EXPECT_EQ(m_client.GetImageCount(), 0);
    EXPECT_THAT(m_events, ElementsAre("error 2", "end 2"));
}

// The camera's own JPEGs are decoded by a file worker: this process, the service's, loads no decoder for them.
TEST_F(Webcam, AnEncodedFrameBecomesAPageWithoutTheServiceDecodingIt) {
    ASSERT_TRUE(m_client.SetMediaType("MJPG"));
    ASSERT_NO_FATAL_FAILURE(Play());
    EXPECT_EQ(FrameWidth(), 640);
    ASSERT_TRUE(m_client.CaptureImage()) << m_client.GetErrorText();
    EXPECT_EQ(m_client.GetImageWidth(0), 640);
    EXPECT_EQ(::GetModuleHandleA(m_home.Path("QVCodecx64.dll").c_str()), nullptr);
    EXPECT_TRUE(m_client.StopCapture());
}

TEST_F(Webcam, AScanOnAnotherThreadIsNotTakenForACapture) {
    m_client.m_evtBitmapChanged += {this, [this](const CClientEvents::SOnBitmapChanged& change) {
                                        if (change.legacy) std::thread([this] { m_client.OnTransferError(); }).join();
                                    }};
    ASSERT_TRUE(m_client.CaptureImage()) << m_client.GetErrorText();
    m_client.OnTransferError();
    EXPECT_THAT(m_events, ElementsAre("error 1", "transfer 2", "end 2", "error 1"));
}

TEST_F(Webcam, WithoutASectionFramesComeThroughThePipe) {
    struct SectionlessClient : CTwainClient {
        explicit SectionlessClient(std::function<void(GlobalBlock)> onFrame) : onFrame(std::move(onFrame)) {}
        void OnWebcamFrame(GlobalBlock dib) override { onFrame(std::move(dib)); }
        const std::function<void(GlobalBlock)> onFrame;
    };
    int frames = 0;
    SectionlessClient client([&](GlobalBlock dib) {
        const auto view = DibView::Of(dib);
        if (view && view->Width() == 1280 && ++frames == 3) m_frame.Set();
    });
    ASSERT_TRUE(client.SetWebcamResolution("1280 x 720") && client.PlayVideo(VideoAction::Play));
    EXPECT_TRUE(m_frame.Wait(kPatienceMs));
    EXPECT_TRUE(client.StopCapture());
}

TEST_F(Webcam, APackageReplacesTheModulesThatTheWorkerHasLoadedWhileItsCameraPlaysOnAndThenTheCamerasOwn) {
    constexpr char kBarcodeModule[] = "HalvorineBarcodeReaderx64.dll";
    // The module's version is the format of the barcode that it reads.
    const auto versionOfRead = [this] {
        const auto status = m_client.ReadBarcode(0, 0, kWholeImage);
        const auto barcodes = status ? UnpackRecord<std::vector<SBarcode>>(status->data) : std::nullopt;
        return barcodes && barcodes->size() == 1 ? barcodes->front().format : 0;
    };
    m_home.Write(kBarcodeModule, VersionedBarcodeReader(1));
    m_home.Write(kWebcamModule, VersionedCamera(1));
    m_client.AddImage({MakeSolidDib(5, 5, kWhite)});
    ASSERT_EQ(versionOfRead(), 1) << m_client.GetErrorText();
    ASSERT_NO_FATAL_FAILURE(Play());
    EXPECT_EQ(FrameWidth(), 160);
    const std::vector<UniqueHandle> worker = RunningWorkers();
    ASSERT_EQ(worker.size(), 1u);

    const std::string package = Package(m_home.Path("package.zip"), kBarcodeModule, VersionedBarcodeReader(2));
    ASSERT_TRUE(m_client.SaveFile({"", AsBytes(package), FileKind::kModulePackage})) << m_client.GetErrorText();
    EXPECT_EQ(versionOfRead(), 2);
    EXPECT_EQ(::WaitForSingleObject(worker[0].get(), 0), WAIT_TIMEOUT);
    m_frame.Reset();
    EXPECT_TRUE(m_frame.Wait(kPatienceMs));
    EXPECT_FALSE(m_stopped.Wait(0));

    ASSERT_TRUE(m_client.StopCapture());
    const std::string camera = Package(m_home.Path("camera.zip"), kWebcamModule, VersionedCamera(2));
    ASSERT_TRUE(m_client.SaveFile({"", AsBytes(camera), FileKind::kModulePackage})) << m_client.GetErrorText();
    ASSERT_NO_FATAL_FAILURE(Play());
    EXPECT_EQ(FrameWidth(), 320);
    EXPECT_EQ(::WaitForSingleObject(worker[0].get(), 0), WAIT_TIMEOUT);
}

TEST_F(Webcam, AFrameThatComesWhileModulesAreReplacedIsDroppedRatherThanHoldingUpTheWorkersAnswers) {
    struct Outcomes {
        Event encoded, dropped;
    };
    const auto outcomes = std::make_shared<Outcomes>();
    // As for a page's stream, on the thread that reads the worker's pipe.
    m_client.m_evtFrameCaptured += {this, [this, outcomes](int32_t) {
                                        const bool encoded = !m_client.GetWebcamFrameAsJpeg().empty();
                                        (encoded ? outcomes->encoded : outcomes->dropped).Set();
                                    }};
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_TRUE(outcomes->encoded.Wait(kPatienceMs));
    const std::vector<UniqueHandle> worker = RunningWorkers();
    outcomes->dropped.Reset();
    {
        const ModuleReplacement replacement;
        ASSERT_TRUE(replacement.IsUnderWay());
        EXPECT_TRUE(outcomes->dropped.Wait(kPatienceMs));
    }
    outcomes->encoded.Reset();
    EXPECT_TRUE(outcomes->encoded.Wait(kPatienceMs));
    EXPECT_EQ(::WaitForSingleObject(worker.at(0).get(), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(m_stopped.Wait(0));
}

TEST_F(Webcam, StoppingACameraThatWasNeverUsedStartsNoWorker) {
    EXPECT_TRUE(m_client.StopCapture());
    EXPECT_THAT(RunningWorkers(), testing::IsEmpty());
}

}  // namespace
