// The server's life, and the way of a request to whatever runs it.
#include "worker/server/twain_server.h"

#include "addons/module_shelf.h"
#include "foundation/atomic_file.h"
#include "foundation/log.h"
#include "foundation/product.h"
#include "foundation/this_module.h"
#include "service/authorization_dialog.h"
#include "service/settings.h"
#include "twain/broker_copy_header.h"
#include "twain/session_log.h"
#include "worker/link/site_question.h"
#include "worker/server/desktop.h"
#include "worker/server/non_scan_task.h"
#include "worker/server/webcam_tasks.h"

namespace {

// These may take minutes, or wait for the user, and must not hold up the others.
bool RunsOnOwnThread(MemberId operation) {
    using enum MemberId;
    return operation == ReadBarcode || operation == ShowFileDialog || operation == GetFileSize ||
           operation == EncodeAsBase64 || operation == OCRRecognize || operation == OCRProRecognize;
}

// These have their bytes with them, and can still be finished when the service is gone.
bool WritesReceivedBytes(MemberId operation) {
    return operation == MemberId::SaveBlobToFile || operation == MemberId::SaveFile;
}

}  // namespace

CTwainServer::CTwainServer(SWorkerSetup setup)
    : CBrowserAddOnBase(GetThisModule()),
      m_setup(std::move(setup)),
      m_link(m_setup.pipeName, *this),
      m_watch(m_setup.window, {.checkDriver = [this] { return CheckDriver(); },
                               .sendCapture = [this](const std::string& json) { OnRemoteScanStatus(json); }}) {
    LogDebug("CTwainServer, %x, %x, %x, %s %s, runMode=%d\r\n", HandleBits(this), HandleBits(GetThisModule()),
             HandleBits(m_setup.window), kProductTitle, kFileVersionText, ToInt(GetServiceMode()));
    SetTWAINWindowHandle(m_setup.window, GetThisModule());
    EnableMessageHook(false);
    // The service removes what this process leaves there, should it be killed before it has renamed or deleted it.
    WatchTemporaryFolders([this](const std::string& folder) {
        m_link.SendPackage({.event = PacketEvent::TemporaryFolder}, AsBytes(folder));
    });
}

CTwainServer::~CTwainServer() {
    WatchTemporaryFolders({});
    LogDebug("CTwainServer::~CTwainServer\r\n");
}

void CTwainServer::Publish() {
    m_watch.Start();
    m_link.Start();
}

void CTwainServer::Withdraw() {
    m_link.Stop();
    if (const HWND dialog = std::exchange(m_authorizationDialog, nullptr)) ::DestroyWindow(dialog);
    m_taskThreads.clear();
    m_scanFront.reset();
    m_watch.Stop();
}

void CTwainServer::OnRequestQueued() {
    ::PostMessageW(m_setup.window, WorkerMessage::kProcessRequests, 0, 0);
}

void CTwainServer::Wake() const {
    ::PostMessageW(m_setup.window, WindowMessage::kWake, 0, 0);
}

void CTwainServer::OnScannerUIEvent(const ScannerUIEventRecord& event) {
    if (event.type == event.kWatchFront) m_watch.SetFrontWatch(true);
    if (event.type == event.kStopWatchingFront) m_watch.SetFrontWatch(false);
}

// The window thread may be inside the driver: the feeding is stopped from here, and the rest follows there.
void CTwainServer::OnExit(WorkerExit how) {
    CancelAllPendingXfersAsync();
    m_exitNotice = how;
    m_setup.onStopping();
    OnRequestQueued();
}

void CTwainServer::StopForExit() {
    if (std::exchange(m_stoppedForExit, true)) return;
    EndScanTask();
    m_link.Stop();  // first, so that the service does not wait for a driver to close
    if (m_webcam) m_webcam->CloseSource();
    AbortTwainSession();
    // Nothing could come of the user's answer to a file or print dialog.
    if (IsOperatingOnImages() && !m_link.Tasks().FindLast(WritesReceivedBytes)) CloseOwnWindows();
    if (m_exitNotice.load() == WorkerExit::CancelAll) {
        LogTrace("CTwainServer(non-scan): force close process");
        ::PostQuitMessage(0);
    }
}

bool CTwainServer::GetIfNeedExitProcess() const {
    if (!m_stoppedForExit) return false;
    LogTrace("GetIfNeedExitProcess m_bRunning %d m_iImageOperating %d", m_bRunning.load(), m_iImageOperating.load());
    return !IsOperatingOnImages();
}

bool CTwainServer::FilterMessage(MSG& message) {
    if (m_authorizationDialog && ::IsDialogMessageW(m_authorizationDialog, &message)) return true;

    m_inSource = true;
    const bool consumed = PreTranslateMessage(message);
    m_inSource = m_inBatch = false;
    if (std::exchange(m_requestsHeldBack, false)) OnRequestQueued();
    return consumed;
}

void CTwainServer::ProcessRequests() {
    // The source pumps messages. The next request waits until it has wound up a transfer that has been answered, and an
    // orderly exit until it has handed over the sheet under way.
    const std::optional<WorkerExit> exitNotice = m_exitNotice;
    const bool owesPage = m_inBatch && exitNotice == WorkerExit::Finish;
    m_requestsHeldBack = m_inSource && (!m_scanTask || owesPage);
    if (m_requestsHeldBack) return;

    while (std::optional<CServiceLink::Request> request = m_link.TakeRequest()) {
        const PendingTaskPtr task = request->task;
        try {
            ProcessNormalTask(std::move(*request));
        } catch (const std::exception& failure) {
            if (task == m_scanTask) EndScanTask();
            FailWithException(task, failure);
        }
    }
    if (exitNotice) StopForExit();
}

void CTwainServer::FailWithException(const PendingTaskPtr& task, const std::exception& failure) {
    LogDebug("normal task exception: %s", failure.what());
    m_link.ReplyFailure(task, ErrorCode::GeneralFailure);
}

void CTwainServer::ProcessNormalTask(CServiceLink::Request request) {
    const TaskPackageHeader& header = request.task->Request();
    LogTrace("CTwainServer::ProcessNormalTask: task: %u_%d", ToInt(header.task), header.sequence);
    if (header.task == MemberId::Authenticate) return ShowAuthorization(request);
    if (header.task == MemberId::FreeModules) return FreeModules(request);
    if (IsNonScanTask(header.task)) return StartNonScanTask(std::move(request));
    StartDeviceTask(std::move(request));
}

void CTwainServer::StartDeviceTask(CServiceLink::Request request) {
    CMemBuffer state(request.payload.bytes());
    const std::optional<BrokerCopyHeader> header = ReadCopyHeader(state);
    if (!header || !header->webcam) return StartScanTask(std::move(request));

    if (!m_webcam) m_webcam = std::make_unique<CWebcamTasks>(*this, m_link, m_setup.window, m_setup.linkName);
    m_webcam->Run(request.task, state.GetContent().subspan(state.GetPosition()));
}

void CTwainServer::OnDeviceNotify(WPARAM notice, LPARAM detail) {
    if (m_webcam) m_webcam->OnDeviceNotify(notice, detail);
}

void CTwainServer::ShowAuthorization(const CServiceLink::Request& request) {
    const auto question = UnpackRecord<SSiteQuestion>(request.payload);
    if (!question) return m_link.ReplyFailure(request.task, ErrorCode::GeneralFailure);

    const auto onDecision = [this, task = request.task](SiteDecision decision) {
        m_authorizationDialog = nullptr;
        TaskPackageHeader answer = task->Request();
        answer.value = static_cast<int32_t>(decision);
        m_link.Finish(task, answer);
    };
    m_authorizationDialog =
        ShowAuthorizationDialog(GetThisModule(), question->siteText, question->kind, question->language, onDecision);
}

// The service is about to replace module files, and asks for nothing but a camera's requests meanwhile. An open camera
// keeps its module; anything else that still runs makes it a failure.
void CTwainServer::FreeModules(const CServiceLink::Request& request) {
    // A task's thread may still be letting go of what its answer was made with.
    constexpr uint32_t kTaskEndMs = 2'000;
    if (m_webcam && !m_webcam->IsInUse()) m_webcam.reset();
    TaskPackageHeader answer = request.task->Request();
    answer.status = PacketStatus::Completed;
    if (m_recognition.FreePredictor()) {
        const ModuleReplacement replacement(kTaskEndMs);
        if (replacement.IsUnderWay()) return m_link.Finish(request.task, answer);
    }
    m_link.ReplyFailure(request.task, ErrorCode::Busy);
}

void CTwainServer::StartNonScanTask(CServiceLink::Request request) {
    const MemberId operation = request.task->Request().task;
    // Shared, so that it is still here when no thread can be had.
    const auto shared = std::make_shared<CServiceLink::Request>(std::move(request));
    ++m_iImageOperating;

    if (RunsOnOwnThread(operation)) {
        m_taskThreads.remove_if(
            [](const auto& thread) { return thread.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        try {
            m_taskThreads.push_back(
                std::async(std::launch::async, [this, shared] { ProcessNonScanTask(std::move(*shared)); }));
            return;
        } catch (const std::system_error& failure) {
            LogDebug("normal task exception: %s", failure.what());
        }
    }
    ProcessNonScanTask(std::move(*shared));
}

void CTwainServer::ProcessNonScanTask(CServiceLink::Request request) {
    const PendingTaskPtr task = request.task;
    try {
        CNonScanTask(m_link, m_watch, m_recognition, m_setup.window, std::move(request)).Run();
    } catch (const std::exception& failure) {
        FailWithException(task, failure);
    }
    --m_iImageOperating;
    if (IsStopping()) Wake();
}
