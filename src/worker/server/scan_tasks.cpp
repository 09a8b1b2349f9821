// The one device operation that runs at a time: its start, its events and its end.
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "imaging/dib.h"
#include "worker/server/twain_server.h"

namespace {

bool ListsSources(const SDsmCall& call) {
    return call.dat == DAT_IDENTITY && (call.msg == MSG_GETFIRST || call.msg == MSG_GETNEXT);
}

}  // namespace

void CTwainServer::StartScanTask(CServiceLink::Request request) {
    if (m_scanTask) {
        LogTrace("CTwainServer(non-scan)::ProcessTask is busy.\r\n");
        return m_link.ReplyFailure(request.task, ErrorCode::Busy);
    }
    if (!LoadTwainBaseforServer(request.payload)) {
        LogTrace("Not enough memory to perform operation for function: LoadTwainBaseforServer.");
        LogTrace("CTwainServer(non-scan)::LoadTwainBaseforServer failed\r\n");
        return m_link.ReplyFailure(request.task, ErrorCode::LowMemory);
    }
    request.payload.reset();

    m_scanTask = std::move(request.task);
    m_scanPages.emplace(m_link, *m_scanTask);
    m_bRunning = true;
    RunScanTask(m_scanTask->Request().task);
}

void CTwainServer::RunScanTask(MemberId) {
    SetErrorCode(ErrorCode::MethodNotSupported);
    ReplyWithState();
}

bool CTwainServer::IsTaskPending(MemberId operation) {
    return m_scanTask && m_scanTask->Request().task == operation;
}

void CTwainServer::BringToFront() {
    if (!m_scanFront) m_scanFront.emplace(m_watch, GetTransferOptions());
}

void CTwainServer::ReplyWithState() {
    if (!m_scanTask) return;
    TaskPackageHeader header = m_scanTask->Request();
    LogTrace("CTwainServer::SaveTwainBaseforClient task=%s error=%d seq=%d\r\n", MemberName(header.task),
             ToInt(GetErrorCode()), header.sequence);
    header.status = PacketStatus::Reply;
    // A transfer hears only of events.
    if (IsTransferTask(header.task)) header.event = PacketEvent::PostAllTransfers;
    header.showUI = false;
    FinishScanTask(header);
}

// The acknowledgement is not waited for. That would pump messages, and run the next request inside this one's end.
void CTwainServer::FinishScanTask(const TaskPackageHeader& header) {
    const PendingTaskPtr task = m_scanTask;
    const GlobalBlock state = SaveTwainBaseforClient(header.sequence);
    EndScanTask();
    if (!state) return m_link.ReplyFailure(task, ErrorCode::LowMemory);
    m_link.Finish(task, header, state);
}

// The service has copied the last page out before the request ends.
void CTwainServer::EndScanTask() {
    if (m_scanPages) m_scanPages->Settle();
    m_scanPages.reset();
    m_scanTask.reset();
    m_bRunning = false;
    m_scanFront.reset();
}

void CTwainServer::SendTransferEvent(PacketEvent event) {
    const PendingTaskPtr task = m_scanTask;
    if (!task || !IsTransferTask(task->Request().task)) return;

    TaskPackageHeader header = task->Request();
    header.event = event;
    // The dialog of a WIA source is gone after one batch, whatever was asked for.
    if (ContainsText(FixedText(GetSourceIdentity().ProductName), "WIA-", Case::Insensitive)) header.showUI = false;
    if (IsEndingEvent(header, m_bDisableAfterAcquire)) return FinishScanTask(header);

    const GlobalBlock state = SaveTwainBaseforClient(header.sequence);
    if (!state || !m_scanPages->SendBack(header, state)) CancelAllPendingXfersAsync();
}

void CTwainServer::SendTransferEventIfWanted(PacketEvent event, uint32_t option) {
    // A sheet that is fed while nobody waits for it would be lost.
    const bool feedsNoMore = IsStopping() || !m_scanTask;
    if (feedsNoMore) CancelAllPendingXfersAsync();
    if (feedsNoMore && event != PacketEvent::PostTransfer) return;
    if (GetTransferOptions() & option) SendTransferEvent(event);
}

void CTwainServer::OnPreAllTransfers() {
    m_inBatch = true;
    if (!m_bShowUI) Wake();
    SendTransferEventIfWanted(PacketEvent::PreAllTransfers, TransferOption::kPreAllTransfersEvent);
}

void CTwainServer::OnPreTransfer() {
    SendTransferEventIfWanted(PacketEvent::PreTransfer, TransferOption::kPreTransferEvent);
}

void CTwainServer::OnPostTransfer() {
    SendTransferEventIfWanted(PacketEvent::PostTransfer, TransferOption::kPostTransferEvent);
}

// Pages live in the service alone, which takes them only as DIBs: what a driver compressed is decoded here, where its
// bytes already are.
int32_t CTwainServer::OnBitmapAcquired(SNewImage image) {
    const PendingTaskPtr task = m_scanTask;
    if (task && !DibView::Of(image.data)) {
        AddOnResult<GlobalBlock> decoded = DecodeTransfer(image.data);
        if (!decoded) return RefusePage(task, decoded.code);
        image.data = std::move(decoded.value);
    }
    if (task) {
        TaskPackageHeader header = task->Request();
        header.event = PacketEvent::Image;
        header.value = static_cast<int32_t>(image.sourceKind);
        header.nonScanFlag = image.flags;
        if (m_scanPages->SendPage(header, image.data)) return kNoImage;
    }
    CancelAllPendingXfersAsync();
    return kNoImage;
}

AddOnResult<GlobalBlock> CTwainServer::DecodeTransfer(ByteView) {
    return {ErrorCode::ImageReadError};
}

// The request fails with the page's error, as one whose page the service could not store does, and no sheet follows.
int32_t CTwainServer::RefusePage(const PendingTaskPtr& task, ErrorCode error) {
    LogDebug("a compressed page could not be decoded: %d", ToInt(error));
    SetErrorCode(error);
    m_link.ReplyFailure(task, error);
    EndScanTask();
    CancelAllPendingXfersAsync();
    return kNoImage;
}

// The watch wakes only for a listing, which is rare: most requests end before it would have looked.
void CTwainServer::OnDsmCallBegin(const SDsmCall& call) {
    if (ListsSources(call) && GetSessionTimeout(SessionTimeout::EnumSource) > 0) m_watch.WatchDriver();
}

// Only the listing of sources has a limit. A transfer may be waiting for someone to clear a jam.
bool CTwainServer::CheckDriver() {
    const uint32_t limitMs = GetSessionTimeout(SessionTimeout::EnumSource);
    const std::optional<SDsmCall> call = GetCurrentDsmCall();
    if (limitMs > 0 && call && ListsSources(*call) && (UnixTimeSeconds() - call->startTime) * 1000 >= limitMs) {
        OnOperationTimeout(MemberId::SourceCount, limitMs);
    }
    return m_bRunning;
}

void CTwainServer::OnOperationTimeout(MemberId operation, uint32_t timeoutMs) {
    LogDebug("CTwainServer::OnOperationTimeout task=%u timeout=%u\r\n", ToInt(operation), timeoutMs);
    m_link.SendPackage({.task = operation,
                        .sequence = static_cast<int32_t>(::GetTickCount()),
                        .event = PacketEvent::OperationTimeout,
                        .error = ToInt(ErrorCode::Timeout)});
}

void CTwainServer::OnRemoteScanStatus(const std::string& text) {
    const PendingTaskPtr transfer = m_link.Tasks().FindLast(IsTransferTask);
    TaskPackageHeader header =
        transfer ? transfer->Request() : TaskPackageHeader{.sequence = static_cast<int32_t>(::GetTickCount())};
    LogTrace("CTwainServer::OnRemoteScanStatus task=%s\r\n", MemberName(header.task));
    header.event = PacketEvent::RemoteScanStatus;
    m_link.SendPackage(header, AsBytes(text));
}
