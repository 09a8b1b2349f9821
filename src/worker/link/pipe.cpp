#include "worker/link/pipe.h"

#include <algorithm>

#include "foundation/accounts.h"
#include "foundation/clock.h"
#include "foundation/text_encoding.h"

namespace {

constexpr DWORD kBufferSize = 8 * 1024 * 1024;
// A read takes whatever is waiting, so a reader that has fallen behind catches up in few calls.
constexpr size_t kReadPieceSize = 512 * 1024;
// Nothing tells a client that a pipe has come into being.
constexpr uint32_t kConnectRetryMs = 10;

// The service may be the system account, which the worker must not be able to impersonate.
UniqueHandle OpenAnonymously(const std::wstring& name) {
    constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS;
    return UniqueHandle(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
}

bool IsEndOfPipe(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_HANDLE_EOF;
}

// The system probes a buffer by reading and then writing it, which costs new memory two faults for each page of it and
// interrupts the other processors. Written first, it takes one fault.
void TouchPages(MutableByteView buffer) {
    constexpr size_t kMemoryPageSize = 4096;
    for (size_t offset = 0; offset < buffer.size(); offset += kMemoryPageSize) {
        buffer[offset] = 0;
    }
}

}  // namespace

PipeResult CPipeCommunication::Read(MutableByteView buffer, uint32_t timeoutMs) {
    const std::scoped_lock lock(m_reading.lock);
    for (bool begun = false; !buffer.empty();) {
        if (m_closed) return Fail(ERROR_OPERATION_ABORTED);
        DWORD count = 0;
        if (m_ahead.empty()) {
            // A header brings along what follows it, which saves that a call of its own.
            const bool isShort = buffer.size() < m_aheadStore.size();
            const MutableByteView piece =
                isShort ? m_aheadStore : buffer.first(std::min(buffer.size(), kReadPieceSize));
            const PipeResult result = ReadPiece(piece, begun ? kPipeStallTimeoutMs : timeoutMs, count);
            if (result != PipeResult::Done) return begun ? PipeResult::Failed : result;
            if (isShort) m_ahead = piece.first(count);
        }
        if (!m_ahead.empty()) count = TakeAhead(buffer);
        buffer = buffer.subspan(count);
        begun |= count > 0;
    }
    return PipeResult::Done;
}

PipeResult CPipeCommunication::ReadPiece(MutableByteView piece, uint32_t timeoutMs, DWORD& count) {
    TouchPages(piece);
    OVERLAPPED transfer{.hEvent = m_reading.completed.get()};
    const BOOL finished = ::ReadFile(m_pipe.get(), piece.data(), static_cast<DWORD>(piece.size()), &count, &transfer);
    const PipeResult result = Complete(finished, transfer, timeoutMs, count);
    // A failure leaves its reason as the thread's last error; another thread may have changed m_lastError since.
    if (result == PipeResult::Failed && IsEndOfPipe(::GetLastError()) && !m_closed) m_readToEnd = true;
    return result;
}

DWORD CPipeCommunication::TakeAhead(MutableByteView buffer) {
    const size_t count = std::min(buffer.size(), m_ahead.size());
    std::copy_n(m_ahead.data(), count, buffer.data());
    m_ahead = m_ahead.subspan(count);
    return static_cast<DWORD>(count);
}

PipeResult CPipeCommunication::Write(ByteView bytes, uint32_t timeoutMs) {
    const std::scoped_lock lock(m_writing.lock);
    while (!bytes.empty()) {
        if (m_closed) return Fail(ERROR_OPERATION_ABORTED);
        OVERLAPPED transfer{.hEvent = m_writing.completed.get()};
        DWORD count = 0;
        const auto piece = static_cast<DWORD>(std::min(bytes.size(), kPipeWritePieceSize));
        const BOOL finished = ::WriteFile(m_pipe.get(), bytes.data(), piece, &count, &transfer);
        const PipeResult result = Complete(finished, transfer, timeoutMs, count);
        if (result != PipeResult::Done) return result;
        bytes = bytes.subspan(count);
    }
    return PipeResult::Done;
}

PipeResult CPipeCommunication::Complete(BOOL finished, OVERLAPPED& transfer, uint32_t timeoutMs, DWORD& count) {
    if (finished) return PipeResult::Done;
    if (::GetLastError() != ERROR_IO_PENDING) return Fail(::GetLastError());

    const HANDLE signals[] = {transfer.hEvent, m_closing.get()};
    const DWORD woken = ::WaitForMultipleObjects(std::size(signals), signals, FALSE, timeoutMs);
    if (woken != WAIT_OBJECT_0) ::CancelIoEx(m_pipe.get(), &transfer);

    // The record must outlive the transfer, which may also have beaten the cancellation.
    if (::GetOverlappedResult(m_pipe.get(), &transfer, &count, TRUE)) return PipeResult::Done;
    if (woken != WAIT_TIMEOUT || ::GetLastError() != ERROR_OPERATION_ABORTED) return Fail(::GetLastError());
    m_lastError = ERROR_TIMEOUT;
    return PipeResult::TimedOut;
}

PipeResult CPipeCommunication::Fail(uint32_t error) {
    m_lastError = error;
    return PipeResult::Failed;
}

void CPipeCommunication::Close() {
    m_closed = true;
    m_closing.Set();
    const std::scoped_lock lock(m_reading.lock, m_writing.lock);
    m_pipe.reset();
}

CPipeCommunicationServer::CPipeCommunicationServer(const std::string& name) {
    if (const auto descriptor = AllowSystemAndUserOf(::GetCurrentProcessId())) {
        SECURITY_ATTRIBUTES security{.nLength = sizeof security, .lpSecurityDescriptor = descriptor.get()};
        constexpr DWORD kOpenMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
        constexpr DWORD kPipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
        m_pipe.reset(::CreateNamedPipeW(Utf8ToWString(name).c_str(), kOpenMode, kPipeMode, 1, kBufferSize, kBufferSize,
                                        0, &security));
    }
    if (!m_pipe) m_lastError = ::GetLastError();
}

PipeResult CPipeCommunicationServer::Connect(uint32_t timeoutMs) {
    const std::scoped_lock lock(m_reading.lock);
    if (!m_pipe) return PipeResult::Failed;

    OVERLAPPED transfer{.hEvent = m_reading.completed.get()};
    const BOOL finished = ::ConnectNamedPipe(m_pipe.get(), &transfer) || ::GetLastError() == ERROR_PIPE_CONNECTED;
    DWORD count = 0;
    return Complete(finished, transfer, timeoutMs, count);
}

PipeResult CPipeCommunicationClient::Connect(const std::string& name, HANDLE serverProcess, uint32_t timeoutMs) {
    const std::wstring wideName = Utf8ToWString(name);
    const HANDLE endings[] = {m_closing.get(), serverProcess};
    const Deadline deadline(timeoutMs);
    do {
        if (UniqueHandle pipe = OpenAnonymously(wideName)) return Adopt(std::move(pipe), serverProcess);
        if (::WaitForMultipleObjects(std::size(endings), endings, FALSE, kConnectRetryMs) != WAIT_TIMEOUT) {
            return Fail(ERROR_PIPE_NOT_CONNECTED);
        }
    } while (!deadline.Expired());
    m_lastError = ERROR_TIMEOUT;
    return PipeResult::TimedOut;
}

PipeResult CPipeCommunicationClient::Adopt(UniqueHandle pipe, HANDLE serverProcess) {
    ULONG serverId = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &serverId)) return Fail(::GetLastError());
    if (serverId != ::GetProcessId(serverProcess)) return Fail(ERROR_ACCESS_DENIED);

    const std::scoped_lock lock(m_reading.lock, m_writing.lock);
    if (m_closed) return Fail(ERROR_OPERATION_ABORTED);
    m_pipe = std::move(pipe);
    return PipeResult::Done;
}
