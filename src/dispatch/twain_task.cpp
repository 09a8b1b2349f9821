// The beginning and the end of a task, and what the registry asks of it in between.
#include "dispatch/twain_task.h"

#include "client/twain_client.h"
#include "dispatch/command_queues.h"
#include "dispatch/ocr_jobs.h"
#include "dispatch/page_waits.h"
#include "foundation/log.h"
#include "service/environment.h"

namespace {

constexpr uint32_t kDefaultCloseSeconds = 5;
constexpr uint32_t kConvertToBmpFile = 1;

}  // namespace

TwainTask::TwainTask(std::string id, TaskKind kind, const TwainTaskCommandMap& commands)
    : m_strId(std::move(id)),
      m_kind(kind),
      m_commandMap(commands),
      m_cacheFolder(m_strId),
      m_pClient(std::make_unique<CTwainClient>(kind == TaskKind::Page ? WorkerPolicy::Eager : WorkerPolicy::OnDemand)),
      m_waits(std::make_unique<PageWaits>()),
      m_queues(std::make_unique<CommandQueues>(std::bind_front(&TwainTask::ProcessOneCommand, this))),
      m_dwCloseTimeout(kDefaultCloseSeconds) {
    m_pClient->EnableCollector();
    m_pClient->SetImageCacheFolder(m_cacheFolder.Path());
    EnsurePdfTempFolder();
}

TwainTask::~TwainTask() {
    LogDebug("~TwainTask: id = [%s]", m_strId.c_str());
    WaitAllTasksDone();
}

void TwainTask::Publish() {
    SubscribeToClient();
    JoinTaskList();
}

void TwainTask::Withdraw() {
    LeaveTaskList();
    WaitAllTasksDone();
}

void TwainTask::WaitAllTasksDone() {
    if (!m_bValid.exchange(false)) return;

    m_queues->Stop();
    DetachClientEvents();
    m_webcamStream.End();
    m_pClient->EndTransfers();
    m_pClient->CancelAllPendingOperationAndExit(/*cancelAll=*/false);
    m_pClient->StopCollector();

    LogDebug("waiting task done...");
    m_queues->WaitForRunning();
    LogDebug("task done.");
}

void TwainTask::DetachClientEvents() {
    // First, because detaching waits for the events that are being raised, and those may be waiting for the page.
    m_waits->Close();
    m_pClient->ClearEvents();
}

void* TwainTask::FindState(std::type_index type, std::shared_ptr<void> (*make)()) {
    const std::scoped_lock lock(m_lock);
    std::shared_ptr<void>& state = m_states[type];
    if (!state) state = make();
    return state.get();
}

Json::Value TwainTask::GetLastErrorJson() const {
    const int32_t subCode = m_pClient->GetSubErrorCode();
    return subCode ? CauseToJson(subCode) : Json::Value();
}

bool TwainTask::TickQueues() {
    const bool busy = m_queues->IsBusy();
    if (busy) OcrJobs::StartWaiting();
    // Here and not after each command, because asking for the memory in use costs more than most commands do.
    if (m_collectionDue.exchange(false) || busy) m_pClient->CollectMemory(Collection::Normal);
    return busy;
}

void TwainTask::OnServiceStopping() {
    m_waits->Close();
}

bool TwainTask::ReleaseIfIdle() {
    m_pClient->StopCapture();  // a camera does not go on filming for a page that is gone, work or not
    if (m_queues->IsBusy()) return false;
    m_pClient->CancelAllPendingOperationAndExit(/*cancelAll=*/false);
    CollectMemory();
    return true;
}

void TwainTask::CollectMemory() {
    m_pClient->CollectMemory(Collection::Urgent);
}

bool TwainTask::GetImageForHost(const std::string& index, HostImageRecord& record, uint32_t& type, bool webcam) {
    const HostImageForm form = GetHostImageForm(record, type);
    return HandImageToHost(webcam ? m_pClient->GetWebcamFrameDIB() : m_pClient->GetImageDIP(index, form), record, type);
}

HostImageForm TwainTask::GetHostImageForm(const HostImageRecord& record, uint32_t type) {
    if (type != HostImageOriginal) return HostImageForm::CurrentDib;
    return record.conversion == kConvertToBmpFile ? HostImageForm::BmpFile : HostImageForm::Dib;
}

bool TwainTask::HandImageToHost(GlobalBlock image, HostImageRecord& record, uint32_t& type) const {
    record.size = type = static_cast<uint32_t>(image.size());
    record.error = ToInt(m_pClient->GetErrorCode());
    record.data = image.release();
    return record.data != nullptr;
}

// The image's own id in either mode: in index mode the first image's number is 0, which the host takes for "no such
// client".
int32_t TwainTask::SetImageData(ByteView file) {
    const AddedImage added = m_pClient->OnBitmapAcquired(SourceKind::kHost, file);
    return added.number < 0 ? added.number : added.id;
}
