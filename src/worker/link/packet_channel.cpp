#include "worker/link/packet_channel.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "foundation/log.h"

namespace {

constexpr size_t kMaxPayloadSize = UINT32_MAX - sizeof(TaskPackageHeader);
// What a header alone can make us allocate. It holds an A4 colour page at 600 dpi; more has to be earned with bytes.
constexpr size_t kFirstAllocation = 128 * 1024 * 1024;

}  // namespace

ErrorCode CPacketChannel::Send(TaskPackageHeader header, ByteView payload, uint32_t timeoutMs) {
    if (payload.size() > kMaxPayloadSize) return ErrorCode::LowMemory;
    header.size = static_cast<uint32_t>(payload.size());
    header.data = 0;

    const std::unique_lock lock(m_sendLock, std::chrono::milliseconds(timeoutMs));
    if (!lock) return MakeSystemErrorCode(ERROR_TIMEOUT);

    const bool inSection = m_sections && m_sections->Put(payload);
    if (inSection) header.data = kPayloadInSection;
    const PipeResult result =
        inSection ? m_pipe.Write(BytesOf(header), timeoutMs) : WritePacket(header, payload, timeoutMs);
    if (result == PipeResult::Done) return ErrorCode::Success;
    const ErrorCode error = MakeSystemErrorCode(m_pipe.GetLastError());
    // A pipe that is merely broken stays open: the peer's last packets may still be waiting in it.
    if (result == PipeResult::TimedOut) m_pipe.Close();
    return error;
}

// The header takes the start of the payload along, so that a small packet is one write and a page is not copied.
PipeResult CPacketChannel::WritePacket(const TaskPackageHeader& header, ByteView payload, uint32_t timeoutMs) {
    std::array<uint8_t, kPipeWritePieceSize> first;
    const size_t along = std::min(payload.size(), first.size() - sizeof header);
    const auto afterHeader = std::ranges::copy(BytesOf(header), first.begin()).out;
    const auto end = std::copy_n(payload.data(), along, afterHeader);

    const PipeResult result = m_pipe.Write({first.begin(), end}, timeoutMs);
    return result == PipeResult::Done ? m_pipe.Write(payload.subspan(along), timeoutMs) : result;
}

PipeResult CPacketChannel::Receive(Packet& packet, uint32_t timeoutMs) {
    packet = {};
    const PipeResult result = m_pipe.Read(MutableBytesOf(packet.header), timeoutMs);
    if (result != PipeResult::Done) return result;
    if (packet.header.size > kMaxPayloadSize) return PipeResult::Failed;
    const bool received = packet.header.data == kPayloadInSection ? TakeFromSection(packet) : ReceivePayload(packet);
    if (!received) return PipeResult::Failed;
    if (m_end == End::Worker && packet.header.event == PacketEvent::PayloadSections) {
        if (auto sections = CPayloadSections::Adopt(packet.payload.bytes())) UseSections(std::move(*sections));
    }
    return PipeResult::Done;
}

void CPacketChannel::UseSections(CPayloadSections sections) {
    const std::scoped_lock lock(m_sendLock);
    m_sections = std::move(sections);
}

// A payload in a section that there is not, or that it cannot hold, ends the link as a pipe cut short would.
bool CPacketChannel::TakeFromSection(Packet& packet) {
    std::optional<GlobalBlock> payload = m_sections ? m_sections->Take(packet.header.size) : std::nullopt;
    if (!payload) return false;
    if (!*payload) {
        packet.header.status = PacketStatus::Failed;
        packet.header.error = ToInt(ErrorCode::LowMemory);
    }
    packet.payload = std::move(*payload);
    return true;
}

bool CPacketChannel::ReceivePayload(Packet& packet) {
    const size_t size = packet.header.size;
    for (size_t received = 0; received < size; received = packet.payload.size()) {
        if (!packet.payload.Resize(std::min(size, std::max(kFirstAllocation, 2 * received)))) {
            LogDebug("Not enough memory to perform operation for function: %s.",
                     IsWorkerProcess() ? "TwainClientRequestThread" : "CClientProxy::TwainServerResponseThread");
            packet.payload.reset();
            packet.header.status = PacketStatus::Failed;
            packet.header.error = ToInt(ErrorCode::LowMemory);
            return Skip(size - received);
        }
        if (m_pipe.Read(packet.payload.bytes().subspan(received), kPipeStallTimeoutMs) != PipeResult::Done) {
            return false;
        }
    }
    return true;
}

bool CPacketChannel::Skip(size_t count) {
    std::array<uint8_t, kPipeWritePieceSize> scrap;
    while (count > 0) {
        const size_t piece = std::min(count, scrap.size());
        if (m_pipe.Read({scrap.data(), piece}, kPipeStallTimeoutMs) != PipeResult::Done) return false;
        count -= piece;
    }
    return true;
}
