// The life of a request, and the ways in which it can end.
#include "worker/link/worker_request.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "imageio/image_operator.h"
#include "worker/link/worker_connection.h"

CWorkerRequest::CWorkerRequest(CImageOperator& session, IWorkerClient& client,
                               std::shared_ptr<CWorkerConnection> worker, TaskPackageHeader header, Images images)
    : m_session(session),
      m_client(client),
      m_worker(std::move(worker)),
      m_operation(header.task),
      m_sourceUI(client.GetSourceUISettings()),
      m_images(std::move(images)),
      m_pageSections(m_worker->Process()) {
    header.sequence = NextPacketSequence();
    header.showUI = m_sourceUI.showUI;
    m_task = m_worker->Tasks().Add(header);
}

CWorkerRequest::~CWorkerRequest() {
    if (!m_task) return;
    // An exception has passed through. The worker would wait for an acknowledgement for ever.
    m_worker->NotifyServerExit("DoOperationInNewProcessInner task invalid");
    m_worker->Tasks().Remove(m_task);
}

std::optional<CWorkerRequest::Answer> CWorkerRequest::Run(ByteView request,
                                                          const std::function<void()>& afterWorkerExit,
                                                          Delivery delivery) {
    TaskPackageHeader header = m_task->Request();
    header.clientEvent = m_task->Token();
    const ErrorCode sent = m_worker->Send(header, request);
    const bool answered = sent == ErrorCode::Success && Serve();
    if (!answered && delivery == Delivery::MayHandOver && WasNeverTaken(sent)) {
        LogDebug("the worker was gone before it took task=%s seq=%d", MemberName(m_operation), header.sequence);
        m_worker->NotifyServerExit("worker gone before the request");
        m_worker->Tasks().Remove(std::exchange(m_task, nullptr));
        return std::nullopt;
    }
    if (sent != ErrorCode::Success) {
        m_session.SetErrorCode(sent);
    } else if (!answered) {
        EndWithoutAnswer();
    }
    if (m_task->Conclude()) EndAsCancelled();

    const ErrorCode outcome = m_session.GetErrorCode();
    const int32_t subCode = m_session.GetSubErrorCode();
    if (outcome == ErrorCode::GeneralFailure && IsScanTask(m_operation)) {
        LogTrace("scanner process return general error, need to close and restart");
        m_worker->NotifyServerExit("general error from scanner process");
    }

    // Before the session forgets what the worker last reported of the page.
    if (m_unannounced) AnnounceTransfer();
    // A page may answer the last events with its next scan, so everything is ready for one before they are raised.
    if (m_worker->IsExiting() && afterWorkerExit) afterWorkerExit();
    LogTrace("End Task::RemoveTask  task=%s seq=%d", MemberName(m_operation), header.sequence);
    m_worker->Tasks().Remove(std::exchange(m_task, nullptr));
    RaiseEndingEvents();

    m_session.SetErrorCode(outcome, subCode);
    return std::move(m_answer);
}

// False when the request ended without an answer: it timed out, was cancelled, or the worker went away.
bool CWorkerRequest::Serve() {
    const int32_t limit = m_client.GetWorkerTimeout(m_operation);
    const uint32_t timeoutMs = limit < 1 ? INFINITE : limit;

    m_session.ClearError();
    Deadline deadline(timeoutMs);
    while (std::optional<Packet> packet = m_task->Await(deadline.RemainingMs())) {
        const PacketEvent event = packet->header.event;
        if (ProcessPacket(std::move(*packet)) == Progress::Over) return true;
        if (IsTwainEvent(event) || event == PacketEvent::Image || event == PacketEvent::ImageSection)
            deadline = Deadline(timeoutMs);
        if (deadline.Expired()) break;
    }
    return false;
}

// A worker sends its receipt before it begins a request. One that died without sending it, or anything else, for the
// request had not begun it: it may have read it, but has done nothing with it. One that is merely slow, that the
// service itself told to exit, or whose pipe the service closed with packets still unread in it, keeps the request.
bool CWorkerRequest::WasNeverTaken(ErrorCode sent) const {
    if (m_task->HasHeard() || m_task->IsCancelled()) return false;
    const bool pipeBroke =
        sent != ErrorCode::Success && sent != ErrorCode::LowMemory && sent != MakeSystemErrorCode(ERROR_TIMEOUT);
    return pipeBroke || (m_task->GetErrorCode() != ErrorCode::Success && m_worker->WasLost());
}

CWorkerRequest::Progress CWorkerRequest::ProcessPacket(Packet packet) {
    if (packet.header.status == PacketStatus::Failed) return ProcessFailure(packet.header);
    if (m_operation == MemberId::Authenticate) {
        m_answer.value = packet.header.value;
        return Progress::Over;
    }

    const Progress progress =
        IsNonScanTask(m_operation) ? ProcessNonScanTask(std::move(packet)) : ProcessTask(std::move(packet));
    if (progress == Progress::Over || m_session.GetErrorCode() != ErrorCode::MemoryLimitExceeded) return progress;
    LogDebug("memory exceed, completed scan!");
    return Abandon(ErrorCode::MemoryLimitExceeded, "DoOperationInNewProcessInner not enough memory");
}

CWorkerRequest::Progress CWorkerRequest::ProcessFailure(const TaskPackageHeader& header) {
    const ErrorCode error = FailureOf(header);
    if (error != ErrorCode::Busy) {
        return Abandon(error,
                       IsNonScanTask(m_operation) ? "ProcessNonScanTask" : "ProcessTask received package size is 0");
    }
    // The worker is well, and serving another request that must go on.
    m_session.SetErrorCode(error);
    return Progress::Over;
}

void CWorkerRequest::EndWithoutAnswer() {
    const ErrorCode error = m_task->GetErrorCode();
    if (m_task->IsCancelled()) {
        Abandon(ErrorCode::UserCancelled, "DoOperationInNewProcessInner error");
        // It has not even hung up, so its driver is stuck, and would keep the scanner from the next worker.
        if (error == ErrorCode::Success) m_worker->Terminate();
    } else if (error != ErrorCode::Success) {
        LogDebug("connection was missing");
        Abandon(error, "DoOperationInNewProcessInner error");
    } else {
        LogDebug("task=%s seq=%d %d timed out!", MemberName(m_operation), m_task->Request().sequence,
                 m_client.GetWorkerTimeout(m_operation));
        Abandon(ErrorCode::Timeout, "DoOperationInNewProcessInner timed out");
        // The file worker may be writing for other requests; it gets the time to finish.
        if (IsScanTask(m_operation) && !m_task->Request().nonScanFlag) m_worker->Terminate();
    }
}

// The worker has been told to exit, whatever it answered. A fault of the last sheet says more than the cancel.
void CWorkerRequest::EndAsCancelled() {
    LogDebug("Error occurred in scanning: %d %d", ToInt(m_session.GetErrorCode()), ToInt(ErrorCode::UserCancelled));
    m_worker->NotifyServerExit("DoOperationInNewProcessInner error");
    if (m_session.GetErrorCode() == ErrorCode::Success) m_session.SetErrorCode(ErrorCode::UserCancelled);
    if (!m_ending) m_ending = PacketEvent::PostAllTransfers;
}

// The worker cannot be told to drop one request, so it is replaced.
CWorkerRequest::Progress CWorkerRequest::Abandon(ErrorCode error, const char* reason) {
    m_worker->NotifyServerExit(reason);
    if (m_session.GetErrorCode() != error) m_session.SetErrorCode(error);
    if (IsTransferTask(m_operation)) {
        m_session.MarkTransfersEnded();
        m_ending = PacketEvent::PostAllTransfers;
    }
    return Progress::Over;
}

void CWorkerRequest::RaiseEndingEvents() {
    if (!m_ending) return;
    const ErrorCode error = m_session.GetErrorCode();
    const int32_t subCode = m_session.GetSubErrorCode();
    switch (*m_ending) {
    case PacketEvent::TransferCancelled: m_session.OnTransferCancelled(); break;
    case PacketEvent::TransferError: m_session.OnTransferError(); break;
    case PacketEvent::SourceUIClose: m_session.OnSourceUIClose(); break;
    default: break;
    }
    m_session.SetErrorCode(error, subCode);
    if (m_operation == MemberId::EnableSourceUI && m_ending == PacketEvent::SourceUIClose) return;
    m_session.OnPostAllTransfers();
}

CWorkerRequest::Progress CWorkerRequest::Acknowledge(TaskPackageHeader header, ByteView payload) {
    header.status = PacketStatus::Acknowledgement;
    const ErrorCode error = m_worker->Send(header, payload);
    // When the pipe has broken, the task gets to know it after the packets that still came.
    if (error != ErrorCode::LowMemory) return Progress::Waiting;
    return Abandon(error, "DoOperationInNewProcessInner not enough memory");
}

std::optional<int32_t> CWorkerRequest::AddImage(Packet packet) {
    const int32_t number = m_session.OnBitmapAcquired({.data = std::move(packet.payload),
                                                       .sourceKind = static_cast<uint32_t>(packet.header.value),
                                                       .flags = packet.header.nonScanFlag});
    return number == kNoImage ? std::nullopt : std::optional(number);
}

// A page that cannot be stored ends the request, so that no more paper is fed.
CWorkerRequest::Progress CWorkerRequest::RefuseImage() {
    const ErrorCode recorded = m_session.GetErrorCode();
    Abandon(recorded == ErrorCode::Success ? ErrorCode::GeneralFailure : recorded,
            "DoOperationInNewProcessInner enumOnBitmapChanged failed");
    m_ending = m_session.IsWebcamPeer() ? PacketEvent::TransferCancelled : PacketEvent::PostAllTransfers;
    return Progress::Over;
}

// A wish that no well worker makes ends the request; a system that gives no section leaves the page to the pipe.
CWorkerRequest::Progress CWorkerRequest::GrantPageSection(const Packet& packet) {
    const auto wish =
        packet.payload.size() == sizeof(PageSectionWish) ? ValueAt<PageSectionWish>(packet.payload) : std::nullopt;
    if (!wish || !PageSections::Admits(*wish)) {
        m_session.SetErrorCode(ErrorCode::BmpFormatError);
        return RefuseImage();
    }
    const std::optional<PageSectionGrant> grant = m_pageSections.Grant(*wish);
    return Acknowledge(packet.header, grant ? BytesOf(*grant) : ByteView());
}

// The worker writes the section again once it has the acknowledgement, which goes once the page has been copied, and
// before it is stored. A page that the worker finished before it died is whole in the section, and is kept.
CWorkerRequest::Progress CWorkerRequest::ProcessImageSection(Packet packet) {
    const auto record =
        packet.payload.size() == sizeof(PageSectionRecord) ? ValueAt<PageSectionRecord>(packet.payload) : std::nullopt;
    std::optional<GlobalBlock> page = record ? m_pageSections.Take(*record) : std::nullopt;
    if (!page) {
        m_session.SetErrorCode(ErrorCode::BmpFormatError);
        return RefuseImage();
    }
    if (!*page) {
        m_session.SetErrorCode(ErrorCode::LowMemory);
        return RefuseImage();
    }
    if (Acknowledge(packet.header) == Progress::Over) return Progress::Over;
    packet.header.event = PacketEvent::Image;
    packet.payload = std::move(*page);
    return IsNonScanTask(m_operation) ? ProcessLoadedImage(std::move(packet)) : ProcessScannedImage(std::move(packet));
}
