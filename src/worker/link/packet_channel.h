// Whole packets over one end of a pipe, which must outlive this. One thread receives; any number may send.
#pragma once

#include <mutex>

#include "worker/link/packet.h"
#include "worker/link/pipe.h"

class CPacketChannel {
public:
    explicit CPacketChannel(CPipeCommunication& pipe) : m_pipe(pipe) {}

    // The header goes out with the payload's size in it. The time-out is for a peer that takes nothing; a packet that
    // it leaves half-written closes the pipe.
    ErrorCode Send(TaskPackageHeader header, ByteView payload, uint32_t timeoutMs);

    // The time-out is for the packet's first byte. A payload that memory cannot hold is skipped, and its packet comes
    // as Failed, with LowMemory. Failed, as the result, means that the link is over.
    PipeResult Receive(Packet& packet, uint32_t timeoutMs);

private:
    PipeResult WritePacket(const TaskPackageHeader& header, ByteView payload, uint32_t timeoutMs);
    bool ReceivePayload(Packet& packet);
    bool Skip(size_t count);

    CPipeCommunication& m_pipe;
    std::timed_mutex m_sendLock;
};
