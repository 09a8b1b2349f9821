// Whole packets over one end of a pipe, which must outlive this. One thread receives; any number may send.
#pragma once

#include <mutex>
#include <optional>

#include "worker/link/packet.h"
#include "worker/link/payload_sections.h"
#include "worker/link/pipe.h"

class CPacketChannel {
public:
    // A worker's end takes the sections that the service offers (PacketEvent::PayloadSections) as they come, and so
    // before any packet that uses them. The service's end never takes a worker's handles.
    enum class End { Service, Worker };

    explicit CPacketChannel(CPipeCommunication& pipe, End end = End::Service) : m_pipe(pipe), m_end(end) {}

    // The header goes out with the payload's size in it. The time-out is for a peer that takes nothing; a packet that
    // it leaves half-written closes the pipe.
    ErrorCode Send(TaskPackageHeader header, ByteView payload, uint32_t timeoutMs);

    // The time-out is for the packet's first byte. A payload that memory cannot hold is skipped, and its packet comes
    // as Failed, with LowMemory. Failed, as the result, means that the link is over.
    PipeResult Receive(Packet& packet, uint32_t timeoutMs);

    // From now on a payload that suits a section crosses in one whenever it is free. On the receiving thread, before
    // the peer can send a packet that uses them.
    void UseSections(CPayloadSections sections);

private:
    PipeResult WritePacket(const TaskPackageHeader& header, ByteView payload, uint32_t timeoutMs);
    bool ReceivePayload(Packet& packet);
    bool TakeFromSection(Packet& packet);
    bool Skip(size_t count);

    CPipeCommunication& m_pipe;
    const End m_end;
    std::timed_mutex m_sendLock;
    std::optional<CPayloadSections> m_sections;  // set under the lock, and on the receiving thread
};
