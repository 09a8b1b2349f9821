#include "worker/link/worker_links.h"

#include <algorithm>

#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"
#include "service/settings.h"
#include "worker/link/site_question.h"
#include "worker/link/worker_connection.h"
#include "worker/link/worker_names.h"
#include "worker/link/worker_request.h"

namespace {

bool EndsScan(MemberId operation) {
    return operation == MemberId::CloseSourceManager || operation == MemberId::DisableSource ||
           operation == MemberId::CancelAllPendingTransfers || operation == MemberId::CloseSource;
}

// The notice of a frame has the time of its sending for a sequence. When frames come faster than the page takes them,
// the old ones are passed over, or the answers to requests would wait behind ever more of them.
bool IsStale(const TaskPackageHeader& frameNotice) {
    constexpr uint32_t kMaxAgeMs = 500;
    return ::GetTickCount() - static_cast<uint32_t>(frameNotice.sequence) > kMaxAgeMs;
}

bool HasScanTask(const CClientProxy& link) {
    const auto worker = link.GetConnection();
    return worker && worker->Tasks().FindLast(IsScanTask);
}

}  // namespace

CWorkerLinks::CWorkerLinks(CImageOperator& session, IWorkerClient& client)
    : m_session(session),
      m_client(client),
      m_nonScanLink(WorkerKind::NonScan,
                    {.executable = GetSecondWorkerExePath,
                     .beforeStart = [] {},
                     .onNotice = [this](Packet packet) { OnFileWorkerNotice(std::move(packet)); },
                     // Also before the requests learn of a death, so that none that waited for its turn meanwhile
                     // takes the camera for open in the next worker. An ordinary end is told by its last notice.
                     .onDeath = [this] { m_client.OnFileWorkerGone(); }}),
      m_scanLink(
          WorkerKind::Scan,
          {.executable = [this] { return GetModuleFolder() + GetWorkerExeName(ToInt(m_session.GetDriverType())); },
           .beforeStart = [this] { ResetAfterWorkerExit(); },
           .onNotice = [this](Packet packet) { OnNotice(std::move(packet)); },
           // Known at once, whether a request was under way or not, so that none opens the source afresh.
           .onDeath = [this] { m_session.LoseSource(); }}) {}

RouteResult CWorkerLinks::DoOperationInNewProcess(MemberId operation) {
    if (IsDestroyLater()) return RouteResult::Done;
    if (HasScanTask(m_scanLink)) return InterruptScan(operation);

    const bool closes = operation == MemberId::CloseSourceManager || operation == MemberId::CloseSource;
    if (closes && m_scanLink.IsExiting()) {
        ResetAfterWorkerExit();
        m_session.ClearError();
        return RouteResult::Done;
    }

    // Taken first, for starting a worker resets the session: one that replaces another still gets the chosen source.
    const GlobalBlock state = m_session.SaveTwainBaseforServer();
    Deliver(m_scanLink, {.task = operation}, state, {}, [this] { ResetAfterRequestsWorkerExit(); });
    return RouteResult::Done;
}

RouteResult CWorkerLinks::InterruptScan(MemberId operation) {
    LogTrace("CTwainClient::DoOperationInNewProcess scan task not completed, new request %u.", ToInt(operation));
    if (!EndsScan(operation)) {
        m_session.SetErrorCode(ErrorCode::Busy);
        return RouteResult::Refused;
    }
    CancelTransfer();
    m_session.ClearError();
    return RouteResult::Done;
}

bool CWorkerLinks::CancelTransfer() {
    const uint32_t pageTimeoutMs = m_session.GetSessionTimeout(SessionTimeout::PageTransfer);
    const uint32_t graceMs = pageTimeoutMs == 0 ? kExitGraceMs : std::min(pageTimeoutMs, kExitGraceMs);
    const auto worker = m_scanLink.GetConnection();
    return worker && worker->CancelTransfer(graceMs);
}

GlobalBlock CWorkerLinks::DoOperationInNewProcessEx(MemberId operation, GlobalBlock request) {
    // A camera's request needs the camera's module only, which the worker keeps for as long as the camera is open.
    const ModuleUse workerModules = IsNonScanTask(operation) ? UseRemoteModules() : ModuleUse();
    const CWorkerRequest::Images images = CWorkerRequest::HoldImagesOf(m_session, operation, request);
    const TaskPackageHeader header = {.task = operation, .nonScanFlag = !IsNonScanTask(operation)};
    std::optional<CWorkerRequest::Answer> answer = Deliver(m_nonScanLink, header, request, images);
    return answer ? std::move(answer->result) : GlobalBlock();
}

SiteDecision CWorkerLinks::AuthenticateInWorker(std::string_view siteText, SiteAccessKind kind, uint32_t language) {
    const GlobalBlock question = PackRecord(SSiteQuestion{std::string(siteText), kind, language});
    const auto answer = Deliver(m_nonScanLink, {.task = MemberId::Authenticate}, question);
    const auto decision = answer ? static_cast<SiteDecision>(answer->value) : SiteDecision::None;
    return decision <= SiteDecision::AlwaysBlock ? decision : SiteDecision::None;
}

// A worker that has died may not have been noticed yet: a request that it never took goes to a new one, once. A
// client that is going away starts no worker. The source that a scan worker had open dies with it, so a request that
// relies on that source goes to no other.
std::optional<CWorkerRequest::Answer> CWorkerLinks::Deliver(CClientProxy& link, const TaskPackageHeader& header,
                                                            const GlobalBlock& request,
                                                            const CWorkerRequest::Images& images,
                                                            const std::function<void()>& afterWorkerExit) {
    using Delivery = CWorkerRequest::Delivery;
    const bool scans = &link == &m_scanLink;
    for (const Delivery delivery : {Delivery::MayHandOver, Delivery::Final}) {
        if (IsDestroyLater() || !CanSend(link, request)) return std::nullopt;
        if (scans && !m_session.CheckSourceKept(header.task)) return std::nullopt;
        const auto worker = link.GetConnection();
        CWorkerRequest running(m_session, m_client, worker, header, images);
        auto answer = running.Run(
            request,
            [&] {
                if (afterWorkerExit && link.GetConnection() == worker) afterWorkerExit();
            },
            delivery);
        if (answer) return answer;
        if (scans) m_session.LoseSource();  // it died before it took the request
    }
    return std::nullopt;
}

// Sees to it that there is a worker, and records why there is not.
bool CWorkerLinks::CanSend(CClientProxy& link, const GlobalBlock& request) {
    if (!request) {
        LogTrace("CTwainClient::DoOperationInNewProcessInner data is null.");
        return m_session.Fail(ErrorCode::GeneralFailure);
    }
    const ErrorCode error = link.CreateTwainServerIfNotExist(WorkerStart::AndWait);
    if (error == ErrorCode::Success) return true;
    if (&link != &m_scanLink) return m_session.Fail(error);

    // The manager lives in the scan worker of the driver type's bitness. When that program cannot run (it is missing,
    // or Wine has no 32-bit half), the type has no manager; the other type's worker is no stand-in for it.
    LogDebug("The scan worker did not start: %d", ToInt(error));
    return m_session.Fail(ErrorCode::CannotOpenSourceManager);
}

bool CWorkerLinks::IsScanTaskPending() {
    if (!HasScanTask(m_scanLink)) return false;
    m_session.SetErrorCode(ErrorCode::Busy);
    return true;
}

bool CWorkerLinks::IsDestroyLater() const {
    if (!m_scanLink.IsDestroyLater() && !m_nonScanLink.IsDestroyLater()) return false;
    LogDebug("client will be destroyed later, nothing to do");
    return true;
}

void CWorkerLinks::CancelAllPendingOperationAndExit(bool cancelAll) {
    const WorkerExit how = cancelAll ? WorkerExit::CancelAll : WorkerExit::Finish;
    m_scanLink.SetDestroyLater();
    m_nonScanLink.SetDestroyLater();
    m_scanLink.NotifyServerExit("CancelAllPendingOperationAndExit1", how);
    m_nonScanLink.NotifyServerExit("CancelAllPendingOperationAndExit2", how);
}

void CWorkerLinks::CancelScanAndExit() {
    m_scanLink.SetDestroyLater();
    m_nonScanLink.SetDestroyLater();
    if (!CancelTransfer()) m_scanLink.NotifyServerExit("CancelAllPendingOperationAndExit1", WorkerExit::CancelAll);
    m_nonScanLink.NotifyServerExit("CancelAllPendingOperationAndExit2", WorkerExit::CancelAll);
}

void CWorkerLinks::SetClientProcess(SConnectionOwner client) {
    for (CClientProxy* link : {&m_nonScanLink, &m_scanLink}) {
        link->SetClientProcess(client);
        link->ClearDestroyLater();
    }
}

bool CWorkerLinks::SendEventToScannerUI(const Json::Value& event) {
    const std::string windowText = JsonText(event, "wnd");
    const std::optional<int64_t> window = windowText.empty() ? 0 : ParseDecimalText<int64_t>(windowText);
    if (!window || *window < 0) return false;
    ScannerUIEventRecord record = {.sequence = static_cast<uint32_t>(JsonInt(event, "sequence")),
                                   .type = static_cast<uint32_t>(JsonInt(event, "type")),
                                   .window = static_cast<uint64_t>(*window),
                                   .x = JsonInt(event, "x"),
                                   .y = JsonInt(event, "y")};
    if (record.type != record.kWatchFront && record.type != record.kStopWatchingFront) return true;
    CopyToFixedText(record.windows, JsonText(event, "wnds"));

    m_scanLink.SendQuietly(MemberId::SendEventToScannerUI, BytesOf(record));
    m_nonScanLink.SendQuietly(MemberId::SendEventToScannerUI, BytesOf(record));
    return true;
}

// Once no request of this process is under way, before module files are replaced. False when the worker still runs.
bool CWorkerLinks::LetFileWorkerGoOfModules() {
    constexpr uint32_t kFreeModulesTimeoutMs = 10'000;
    const auto worker = m_nonScanLink.GetConnection();
    if (!worker) return true;
    if (!worker->IsExiting()) {
        // One that is starting has loaded nothing yet.
        if (!worker->IsConnected() || worker->FreeModules(kFreeModulesTimeoutMs)) return true;
        // Something of its own still runs. It ends once that is over, and the next request starts another.
        LogDebug("the file worker did not let go of its modules");
        worker->NotifyServerExit("modules to be replaced");
    }
    return ::WaitForSingleObject(worker->Process(), kExitGraceMs) == WAIT_OBJECT_0;
}

// The service loads no source manager, so this only forgets what the worker had reported. A source that died with it
// has been marked lost by then.
void CWorkerLinks::ResetAfterWorkerExit() {
    m_session.ResetTwainSession();
}

// Once the last packets of a request's worker have been applied: a source that the request itself opened went with it
// too.
void CWorkerLinks::ResetAfterRequestsWorkerExit() {
    const auto worker = m_scanLink.GetConnection();
    if (worker && worker->WasLost()) m_session.LoseSource();
    ResetAfterWorkerExit();
}

void CWorkerLinks::OnNotice(Packet packet) {
    if (packet.header.event == PacketEvent::RemoteScanStatus) {
        m_client.OnRemoteScanStatus(std::string(AsText(packet.payload)));
    }
}

void CWorkerLinks::OnFileWorkerNotice(Packet packet) {
    const TaskPackageHeader& header = packet.header;
    if (header.status == PacketStatus::Exit) {
        m_client.OnFileWorkerGone();
    } else if (header.event == PacketEvent::VideoStopped) {
        m_client.OnVideoStopped(ErrorCode{header.error}, AsText(packet.payload));
    } else if (header.event != PacketEvent::WebcamFrame) {
        OnNotice(std::move(packet));
    } else if (!IsStale(header)) {
        m_client.OnWebcamFrame(std::move(packet.payload));
    }
}
