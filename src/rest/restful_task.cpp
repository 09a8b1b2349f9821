// The life of a session: its state, its time-out and its end.
#include "rest/restful_task.h"

#include <map>
#include <shared_mutex>

#include "client/twain_client.h"
#include "foundation/immortal.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "rest/scan_job.h"
#include "service/request_checks.h"

namespace {

struct TaskMap {
    std::shared_mutex lock;
    std::map<std::string, TwainRestfulTask*> tasks;
};

Immortal<TaskMap> g_tasks;

bool HasEnded(TaskStatus status) {
    return status == TaskStatus::Completed || status == TaskStatus::Faulted || status == TaskStatus::Canceled;
}

}  // namespace

TwainRestfulTask::TwainRestfulTask(std::string id, const TwainTaskCommandMap& commands, OriginLookup admitsOrigin)
    : TwainTask(std::move(id), TaskKind::Rest, commands),
      m_commands(commands),
      m_admitsOrigin(std::move(admitsOrigin)),
      m_evtEnd(Event::Kind::ManualReset),
      m_job(std::make_unique<ScanJob>(*this)) {
    Client().SetImageIdMode(true);
}

TwainRestfulTask::~TwainRestfulTask() {
    TwainRestfulTask::Withdraw();  // a session that was never published may still have work

    // Whoever has deleted the session finds the scanner free and the files gone.
    m_job->ReleaseScanner();
    m_pages.DeleteFiles();
    for (const RestRequestPtr& request : m_deleteRequests) {
        request->Answer(EmptyReply(request->IsLegacy() ? HttpStatus::Ok : HttpStatus::NoContent));
    }
    m_keptUntilGone.clear();
    LogDebug("restful task done");
}

void TwainRestfulTask::Publish() {
    TwainTask::Publish();
    const std::scoped_lock lock(g_tasks->lock);
    g_tasks->tasks[GetId()] = this;
}

void TwainRestfulTask::Withdraw() {
    {
        // A request that came while this task was closing may have made another of its id.
        const std::scoped_lock lock(g_tasks->lock);
        std::erase_if(g_tasks->tasks, [this](const auto& entry) { return entry.second == this; });
    }
    m_evtEnd.Set();
    m_pages.Cancel();
    TwainTask::Withdraw();
    LogDebug("before wait task done");
    m_work.Wait();
    LogDebug("after wait task done");
}

bool TwainRestfulTask::With(const std::string& id, const std::function<void(TwainRestfulTask&)>& use) {
    const std::shared_lock lock(g_tasks->lock);
    const auto found = g_tasks->tasks.find(id);
    if (found == g_tasks->tasks.end()) return false;
    use(*found->second);
    return true;
}

void TwainRestfulTask::Run(std::function<void()> work) {
    ++m_runningWork;
    ScopeExit unlessStarted([this] { EndWork(); });
    m_work.Run([this, work = std::move(work)] { DoWork(work); });
    unlessStarted.Dismiss();
}

void TwainRestfulTask::RunHere(const std::function<void()>& work) {
    ++m_runningWork;
    DoWork(work);
}

// Counted in m_runningWork already.
void TwainRestfulTask::DoWork(const std::function<void()>& work) {
    const ScopeExit ending([this] { EndWork(); });
    Client().ResetError();
    work();
}

void TwainRestfulTask::EndWork() {
    if (--m_runningWork == 0) m_evtCloseTimeoutChanged.Invoke();
}

// ---- Ending ----

void TwainRestfulTask::SetStatus(TaskStatus status) {
    m_nJobStatus = status;
    if (HasEnded(status)) m_evtCloseTimeoutChanged.Invoke();
}

void TwainRestfulTask::NoteOpener(std::string tokenUid) {
    const std::scoped_lock lock(m_lockData);
    if (m_strOpenerTokenUid.empty()) m_strOpenerTokenUid = std::move(tokenUid);
}

bool TwainRestfulTask::ReliesOnToken(const std::string& tokenUid) const {
    const std::scoped_lock lock(m_lockData);
    return m_strOpenerTokenUid == tokenUid;
}

void TwainRestfulTask::EndRevokedWork(const std::shared_ptr<const void>& untilGone) {
    {
        const std::scoped_lock lock(m_lockData);
        m_keptUntilGone.push_back(untilGone);
    }
    LogDebug("end job %s of a revoked token", GetId().c_str());
    // The session ends: no page that is still on its way joins its pages.
    Client().CloseToNewImages();
    End();
}

void TwainRestfulTask::Delete(RestRequestPtr request) {
    LogDebug("delete job %u", ToInt(request->routeId));
    {
        const std::scoped_lock lock(m_lockData);
        m_deleteRequests.push_back(std::move(request));
    }
    End();
}

void TwainRestfulTask::End() {
    m_closeSeconds = 0;
    MarkDeleted();
    m_evtCloseTimeoutChanged.Invoke();
}

void TwainRestfulTask::MarkDeleted() {
    m_bDeleted = true;
    m_evtEnd.Set();
    m_pages.Cancel();
    Client().SetCancel();  // a transfer of the job's own commands, which nobody waits for any more
}

void TwainRestfulTask::OnServiceStopping() {
    TwainTask::OnServiceStopping();
    m_evtEnd.Set();
}

// A session outlives its connections.
bool TwainRestfulTask::OnSocketClosed(uint32_t socket) {
    m_pages.ForgetRequestsOf(socket);
    return false;
}

uint32_t TwainRestfulTask::GetCloseTimeout() {
    // Asked before the clock is: a handler sets that anew before it ends.
    const bool idle = m_runningWork == 0;
    const bool timedOut = !m_bDeleted && WatchJobTimeout();
    if (!idle) {
        if (m_bDeleted) Client().CancelAllPendingOperationAndExit(/*cancelAll=*/false);
        return kNeverClose;
    }

    if (timedOut) MarkDeleted();
    if (m_bDeleted) m_job->Abandon(timedOut ? ErrorCode::Timeout : ErrorCode::UserCancelled);
    if (IsDone() && !m_bClosing.exchange(true)) LogDebug("job done and data transmitted, client will be closed auto.");
    return m_bClosing ? m_closeSeconds.load() : kNeverClose;
}

bool TwainRestfulTask::IsDone() const {
    if (!HasEnded(m_nJobStatus)) return false;
    return m_bDeleted || m_bCloseWhenDone || (m_dwApiVersion == ApiVersion::Legacy && m_pages.IsAllDataDelivered());
}

// ---- The time-out ----

void TwainRestfulTask::SetTimeout(uint32_t milliseconds) {
    const std::scoped_lock lock(m_lockData);
    m_dwJobTimeoutMs = milliseconds;
    // The pages of a scan that ended long ago must not be dropped by the very request that asks for them.
    if (m_clockStartMs && HasEnded(m_nJobStatus)) m_clockStartMs = ::GetTickCount64();
}

void TwainRestfulTask::RestartClock() {
    const std::scoped_lock lock(m_lockData);
    m_clockStartMs = ::GetTickCount64();
}

void TwainRestfulTask::StopClock() {
    const std::scoped_lock lock(m_lockData);
    m_clockStartMs.reset();
}

// It acts again on every pass, and so also ends a worker that was only just starting.
bool TwainRestfulTask::WatchJobTimeout() {
    std::unique_lock lock(m_lockData);
    const uint32_t timeoutMs = m_dwJobTimeoutMs;
    if (!m_clockStartMs || timeoutMs == 0 || ::GetTickCount64() - *m_clockStartMs <= timeoutMs) return false;
    const RestRequestPtr request = m_pJobRequest.lock();
    lock.unlock();

    if (!m_bTimedOut.exchange(true)) {
        LogDebug("job timed out %u status %d cancelled %d", timeoutMs, ToInt(GetStatus()), IsDeleted());
    }
    // In this order, or the handler would answer with what the cancellation does to it.
    if (request) request->Answer(TimeoutReply());
    m_evtTimedOut.Set();
    Client().CancelAllPendingOperationAndExit(/*cancelAll=*/true);
    return true;
}

// ---- Peers ----

bool TwainRestfulTask::CheckRequestOrigin(const std::string& origin) {
    return Client().SetDomain(origin) || IsOriginAllowed(origin);
}

bool TwainRestfulTask::IsOriginAllowed(const std::string& origin) const {
    const std::string domain = NormalizeOrigin(origin);
    const std::scoped_lock lock(m_lockData);
    return m_setAllowedOrigins.contains(domain);
}

void TwainRestfulTask::AllowOrigin(std::string origin) {
    const std::scoped_lock lock(m_lockData);
    m_setAllowedOrigins.insert(std::move(origin));
}

std::set<std::string> TwainRestfulTask::GetAllowedOrigins() const {
    const std::scoped_lock lock(m_lockData);
    return m_setAllowedOrigins;
}

std::string TwainRestfulTask::GetServerOrigin() const {
    const std::scoped_lock lock(m_lockData);
    return m_strServerOrigin;
}

bool TwainRestfulTask::SendToPage(const Json::Value& message) const {
    const HostConnection channel = GetEventChannel();
    return channel.send && SendBackToHost(channel, SerializeJson(message)) == kSent;
}

// ---- The scan job ----

void TwainRestfulTask::OnPreAllTransfersEvent(TransferSource) {
    m_job->OnTransfersBegin();
}

void TwainRestfulTask::OnPostTransferAsyncEvent(const std::string& imageJson) {
    m_job->OnPageTransferred(imageJson);
}

// A key that names no page is taken for an image id.
bool TwainRestfulTask::GetImageForHost(const std::string& index, HostImageRecord& record, uint32_t& type, bool webcam) {
    const std::optional<JobPage> page = m_pages.ResolvePageKey(index);
    if (!page) return TwainTask::GetImageForHost(index, record, type, webcam);
    if (page->imageId) return TwainTask::GetImageForHost(std::to_string(*page->imageId), record, type, webcam);

    const GlobalBlock file = m_pages.ReadPageFile(*page);
    // The driver wrote the file: the service does not decode it.
    GlobalBlock dib = file ? Client().DecodeInFileWorker(file) : GlobalBlock();
    if (dib && GetHostImageForm(record, type) == HostImageForm::BmpFile) dib = Client().SaveAsBMPInMemory(dib);
    return HandImageToHost(std::move(dib), record, type);
}
