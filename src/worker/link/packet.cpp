/*
 * Numbers the link's packets and classifies them from their header values alone; apart from the
 * sequence counter, nothing here keeps state. The event checks compare ranges, so they rest on the
 * numeric order of PacketEvent, and a value added inside a range changes their answers.
 */
#include "worker/link/packet.h"

#include <atomic>
#include <random>

int32_t NextPacketSequence() {
    constexpr uint32_t kMaxSeed = 32767;
    static std::atomic<uint32_t> counter = std::random_device()() % kMaxSeed;
    // The mask keeps 31 bits, so 2147483647 is followed by 0 and not by a negative number such as
    // kNoSequence.
    return static_cast<int32_t>(++counter & INT32_MAX);
}

TaskPackageHeader ReceiptOf(const TaskPackageHeader& request) {
    TaskPackageHeader receipt = request;
    receipt.status = PacketStatus::Received;
    return receipt;
}

ErrorCode FailureOf(const TaskPackageHeader& header) {
    return header.error == 0 ? ErrorCode::GeneralFailure : TwainCCToErrorCode(header.error);
}

bool IsTransferTask(MemberId task) {
    return task == MemberId::AcquireImage || task == MemberId::EnableSource || task == MemberId::EnableSourceUI;
}

bool IsScanTask(MemberId task) {
    return IsTransferTask(task) || task == MemberId::SelectSource || task == MemberId::SelectSourceByIndex ||
           task == MemberId::OpenSource;
}

bool IsTwainEvent(PacketEvent event) {
    return event >= PacketEvent::PreTransfer && event <= PacketEvent::SourceUIClose;
}

bool NeedsAcknowledgement(PacketEvent event) {
    if (IsTwainEvent(event)) return event != PacketEvent::PostTransferAsync;
    return event == PacketEvent::None || event == PacketEvent::PostLoad || event == PacketEvent::FilePath ||
           event == PacketEvent::ImageSection || event == PacketEvent::SectionWanted;
}

bool IsEndingEvent(const TaskPackageHeader& header, bool disableAfterAcquire) {
    // With the dialog shown and disableAfterAcquire false, PostAllTransfers (16) does not end the
    // request; events 17 to 19 end it in either case.
    if (header.event == PacketEvent::PostAllTransfers) return !header.showUI || disableAfterAcquire;
    return header.event > PacketEvent::PostAllTransfers && header.event <= PacketEvent::SourceUIClose;
}
