// The two ends of the named pipe between the service and a worker. The worker creates it and the service opens it.
//
// One thread may read while another writes. Every wait sleeps on the transfer and on Close, so an idle pipe costs
// nothing and no call outlasts a Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/handles.h"
#include "foundation/page_memory.h"

// A peer that stops in the middle of something for this long counts as gone.
inline constexpr uint32_t kPipeStallTimeoutMs = 60'000;

// The system copies each write through a buffer of its own; pieces of this size stay in the processor's cache.
inline constexpr size_t kPipeWritePieceSize = 64 * 1024;

enum class PipeResult { Done, TimedOut, Failed };

class CPipeCommunication {
public:
    // Fills the whole buffer. TimedOut means that not one byte came, and that the pipe can be read again.
    PipeResult Read(MutableByteView buffer, uint32_t timeoutMs);
    // The time-out is for each piece. After TimedOut the peer has an unknown part of the bytes.
    PipeResult Write(ByteView bytes, uint32_t timeoutMs);

    // From any thread, and for good. The peer can still read what was written.
    void Close();
    bool IsClosed() const { return m_closed; }
    // Whether a read found the peer's end closed, after everything that the peer wrote. A pipe that this end closed
    // has not been read to its end.
    bool WasReadToEnd() const { return m_readToEnd; }
    // The system error of the last failure.
    uint32_t GetLastError() const { return m_lastError; }

protected:
    CPipeCommunication() = default;
    ~CPipeCommunication() = default;

    struct Direction {
        std::mutex lock;
        Event completed{Event::Kind::ManualReset};
    };

    // Sees an overlapped call through, given what the call returned.
    PipeResult Complete(BOOL finished, OVERLAPPED& transfer, uint32_t timeoutMs, DWORD& count);
    PipeResult Fail(uint32_t error);

    UniqueHandle m_pipe;  // changed under both locks, used under either
    Direction m_reading;
    Direction m_writing;
    const Event m_closing{Event::Kind::ManualReset};
    std::atomic<bool> m_closed = false;
    std::atomic<bool> m_readToEnd = false;
    std::atomic<uint32_t> m_lastError = ERROR_SUCCESS;

private:
    PipeResult ReadPiece(MutableByteView piece, uint32_t timeoutMs, DWORD& count);
    DWORD TakeAhead(MutableByteView buffer);

    // What has been read from the pipe and not been asked for yet. Under the lock for reading.
    std::vector<uint8_t, PageAllocator<uint8_t>> m_aheadStore = decltype(m_aheadStore)(kPipeWritePieceSize);
    ByteView m_ahead;
};

class CPipeCommunicationServer : public CPipeCommunication {
public:
    // Creates the only instance, for this user and the system on this machine. When the name is taken, Connect fails.
    explicit CPipeCommunicationServer(const std::string& name);

    PipeResult Connect(uint32_t timeoutMs);
};

class CPipeCommunicationClient : public CPipeCommunication {
public:
    // Waits for that process to serve the name. Fails when it ends first, or when another process serves it.
    PipeResult Connect(const std::string& name, HANDLE serverProcess, uint32_t timeoutMs);

private:
    PipeResult Adopt(UniqueHandle pipe, HANDLE serverProcess);
};
