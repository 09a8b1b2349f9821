// CTwainServer: the scanning client of a worker process. It runs the service's requests on the thread of the worker's
// window, and turns the session's callbacks into events for the service.
//
//     serving --exit notice, broken pipe or silence--> stopping --no task runs any more--> may exit
//
// As it stands it is the file worker. The scan worker derives from it to run device operations.
// Everything belongs to the window thread, unless said otherwise.
#pragma once

#include <atomic>
#include <future>
#include <list>
#include <string>

#include "addons/addon_result.h"
#include "client/browser_add_on_base.h"
#include "foundation/window_messages.h"
#include "worker/server/page_handover.h"
#include "worker/server/recognition_tasks.h"
#include "worker/server/service_link.h"
#include "worker/server/window_watch.h"

class CWebcamTasks;

// The worker window's own messages, with WindowMessage::kNotice and kWake. Any program can post them, so they carry
// nothing.
namespace WorkerMessage {
inline constexpr UINT kProcessRequests = 1426;
}  // namespace WorkerMessage

struct SWorkerSetup {
    HWND window = nullptr;
    std::string pipeName;
    std::string linkName;              // the base of the names of objects that are shared with the service
    std::function<void()> onStopping;  // on another thread
};

class CTwainServer : public CBrowserAddOnBase, private IServiceListener {
public:
    explicit CTwainServer(SWorkerSetup setup);
    ~CTwainServer() override;

    // For Published: the link's thread and the watch's, which call the most derived class, start once it is whole, and
    // end before it begins to go. Withdraw waits for the tasks' threads.
    void Publish();
    void Withdraw();

    // Answers WorkerMessage::kProcessRequests, also from inside a request that is waiting.
    void ProcessRequests();
    // Answers WindowMessage::kNotice.
    void OnDeviceNotify(WPARAM notice, LPARAM detail);
    // True when the message has been dealt with.
    bool FilterMessage(MSG& message);

    bool IsStopping() const { return m_link.IsStopping(); }
    bool GetIfNeedExitProcess() const;
    bool IsOperatingOnImages() const { return m_iImageOperating > 0; }

    int32_t OnBitmapAcquired(SNewImage image) override;
    void OnPreAllTransfers() override;
    void OnPreTransfer() override;
    void OnPostTransfer() override;
    void OnPostTransferAsync() override { SendTransferEvent(PacketEvent::PostTransferAsync); }
    void OnTransferCancelled() override { SendTransferEvent(PacketEvent::TransferCancelled); }
    void OnTransferError() override { SendTransferEvent(PacketEvent::TransferError); }
    void OnPostAllTransfers() override { SendTransferEvent(PacketEvent::PostAllTransfers); }

protected:
    // The request's state is loaded. The task lasts until ReplyWithState or an ending event.
    virtual void RunScanTask(MemberId operation);
    bool IsScanTaskRunning() const { return m_scanTask != nullptr; }
    // Until the scan task ends.
    void BringToFront();
    // With the error that is recorded now.
    void ReplyWithState();
    // Nothing is sent unless the scan task is a transfer.
    void SendTransferEvent(PacketEvent event);
    void Wake() const;

    bool IsTaskPending(MemberId operation) override;
    void OnDsmCallBegin(const SDsmCall& call) override;

    // The packed DIB of a compressed transfer, or the decoder's error. A page leaves a worker only as a DIB, so that
    // the service parses nothing that a driver made. This one decodes nothing: only a scan worker is given such bytes.
    virtual AddOnResult<GlobalBlock> DecodeTransfer(ByteView file);

private:
    // twain_server.cpp
    void OnRequestQueued() override;
    void OnScannerUIEvent(const ScannerUIEventRecord& event) override;
    void OnExit(WorkerExit how) override;
    void StopForExit();
    void ProcessNormalTask(CServiceLink::Request request);
    void ShowAuthorization(const CServiceLink::Request& request);
    void FreeModules(const CServiceLink::Request& request);
    void StartDeviceTask(CServiceLink::Request request);
    void StartNonScanTask(CServiceLink::Request request);
    void ProcessNonScanTask(CServiceLink::Request request);
    void FailWithException(const PendingTaskPtr& task, const std::exception& failure);

    // scan_tasks.cpp
    void StartScanTask(CServiceLink::Request request);
    void FinishScanTask(const TaskPackageHeader& header);
    void EndScanTask();
    int32_t RefusePage(const PendingTaskPtr& task, ErrorCode error);
    void SendTransferEventIfWanted(PacketEvent event, uint32_t option);

    // scan_tasks.cpp, also on the watch thread
    bool CheckDriver();
    void OnOperationTimeout(MemberId operation, uint32_t timeoutMs);
    void OnRemoteScanStatus(const std::string& text);

    const SWorkerSetup m_setup;
    CServiceLink m_link;
    CWindowWatch m_watch;

    PendingTaskPtr m_scanTask;
    std::optional<CPageHandover> m_scanPages;  // the scan task's large pages
    std::atomic<bool> m_bRunning = false;      // the same, for other threads
    std::optional<CWindowWatch::Front> m_scanFront;
    bool m_inSource = false;  // a message is being offered to it
    bool m_inBatch = false;   // and it has answered with pages
    bool m_requestsHeldBack = false;

    std::unique_ptr<CWebcamTasks> m_webcam;  // from the first request for a webcam on

    CRecognitionTasks m_recognition;
    std::atomic<int> m_iImageOperating = 0;
    std::list<std::future<void>> m_taskThreads;
    HWND m_authorizationDialog = nullptr;

    std::atomic<std::optional<WorkerExit>> m_exitNotice;
    bool m_stoppedForExit = false;
};
