// What a device operation gets from the worker: pages, the events of a transfer, and the session's state.
#include "foundation/log.h"
#include "imageio/image_operator.h"
#include "imaging/dib.h"
#include "worker/link/worker_request.h"

CWorkerRequest::Progress CWorkerRequest::ProcessTask(Packet packet) {
    const TaskPackageHeader header = packet.header;
    if (packet.payload.empty()) return Abandon(FailureOf(header), "ProcessTask received package size is 0");
    if (header.event == PacketEvent::Image) return ProcessScannedImage(std::move(packet));
    if (header.event == PacketEvent::SectionWanted && IsTransferTask(m_operation)) return GrantPageSection(packet);
    if (header.event == PacketEvent::ImageSection && IsTransferTask(m_operation))
        return ProcessImageSection(std::move(packet));
    if (!m_client.LoadWorkerState(packet.payload)) return Abandon(ErrorCode::GeneralFailure, "ProcessTask false");

    if (IsTwainEvent(header.event)) return ProcessTransferEvent(header);
    // The reply that ends a request is its last packet: the worker has forgotten the request, and waits for nothing.
    return IsTransferTask(m_operation) ? Acknowledge(header) : Progress::Over;
}

// A worker hands over nothing but DIBs: what a driver or a camera compressed, the worker that holds it decodes, and the
// service parses none of it. Anything else is a damaged reply.
CWorkerRequest::Progress CWorkerRequest::ProcessScannedImage(Packet packet) {
    const int32_t sourceKind = packet.header.value;
    if (!DibView::Of(packet.payload)) {
        m_session.SetErrorCode(ErrorCode::BmpFormatError);
        return RefuseImage();
    }
    LogDebug("scanned image, consume type is %d, from:%u", sourceKind, packet.header.nonScanFlag);

    // A camera's still is whole only once the worker tells of its transfer: one that dies before leaves no page.
    if (m_session.IsWebcamPeer()) {
        m_still = std::move(packet);
        return Progress::Waiting;
    }
    return StoreScannedImage(std::move(packet));
}

CWorkerRequest::Progress CWorkerRequest::StoreScannedImage(Packet packet) {
    const auto sourceKind = static_cast<uint32_t>(packet.header.value);
    const std::optional<int32_t> number = AddImage(std::move(packet));
    if (!number) return RefuseImage();
    m_unannounced = StoredPage{*number, sourceKind};
    return Progress::Waiting;
}

CWorkerRequest::Progress CWorkerRequest::ProcessTransferEvent(const TaskPackageHeader& header) {
    if (header.event == PacketEvent::PostTransferAsync) {
        if (!AnnounceTransfer())
            return Abandon(ErrorCode::GeneralFailure, "the worker names a file of another transfer");
        return Progress::Waiting;
    }

    const bool stillTransferred =
        header.event == PacketEvent::PostTransfer || header.event == PacketEvent::PostAllTransfers;
    if (m_still && stillTransferred && StoreScannedImage(*std::exchange(m_still, std::nullopt)) == Progress::Over) {
        return Progress::Over;
    }

    // The driver's settings dialog alone transfers nothing, and the page hears only that it has closed.
    const bool announced = m_operation != MemberId::EnableSourceUI;
    if (IsEndingEvent(header, m_sourceUI.disableAfterAcquire)) {
        Acknowledge(header);
        if (announced) m_session.MarkTransfersEnded();
        if (announced && IsTransferTask(m_operation)) m_ending = PacketEvent{header.event};
        if (!announced && header.event == PacketEvent::SourceUIClose) m_ending = PacketEvent::SourceUIClose;
        return Progress::Over;
    }

    if (announced && header.event == PacketEvent::PreAllTransfers) m_session.OnPreAllTransfers();
    if (announced && header.event == PacketEvent::PreTransfer) m_session.OnPreTransfer();
    if (announced && header.event == PacketEvent::PostTransfer) m_session.OnPostTransfer();

    // Without the acknowledgement, the worker of a cancelled scan feeds no further sheet.
    return m_task->IsCancelled() ? Progress::Waiting : Acknowledge(header);
}

// A sheet that went to a file is announced too, without a number.
bool CWorkerRequest::AnnounceTransfer() {
    const StoredPage page = std::exchange(m_unannounced, std::nullopt).value_or(StoredPage{});
    return m_client.OnTransferFileInfo(page.number, page.sourceKind);
}
