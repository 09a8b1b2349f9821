/*
 * Runs requests and replies over one duplex named pipe between this process and a second copy of
 * the program. The constructor creates the pipe, starts the peer and waits for it to connect,
 * while the peer spends its life in Serve. Announce sends a count and two sizes, after which the
 * caller owes exactly that many Exchange calls with requests of that size, since Serve tells
 * messages apart by length alone.
 */
#include "bare_pipe.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "service/process_launch.h"

namespace {

constexpr DWORD kBufferSize = 8 * 1024 * 1024;
constexpr size_t kWritePieceSize = 64 * 1024;
constexpr size_t kReadPieceSize = 512 * 1024;

struct SAnnouncement {
    size_t count;
    size_t requestSize;
    size_t replySize;
};

// `move` is ReadFile or WriteFile.
bool MoveInPieces(auto move, HANDLE pipe, auto bytes, size_t pieceSize) {
    // A call may move fewer bytes than it was asked to, so the span advances by the count
    // reported, not by the piece. Writing 150,000 bytes takes at least three calls: 65,536, 65,536
    // and 18,928.
    for (DWORD count = 0; !bytes.empty(); bytes = bytes.subspan(count)) {
        const auto piece = static_cast<DWORD>(std::min(bytes.size(), pieceSize));
        if (!move(pipe, bytes.data(), piece, &count, nullptr)) return false;
    }
    return true;
}

bool Write(const UniqueHandle& pipe, ByteView bytes) {
    return MoveInPieces(::WriteFile, pipe.get(), bytes, kWritePieceSize);
}

bool Read(const UniqueHandle& pipe, MutableByteView bytes) {
    return MoveInPieces(::ReadFile, pipe.get(), bytes, kReadPieceSize);
}

void Require(bool done) {
    if (!done) throw std::runtime_error(FormatString("the pipe failed with error %lu", ::GetLastError()));
}

}  // namespace

CBarePipe::CBarePipe() {
    const std::string name = FormatString(R"(\\.\pipe\corvantis-bench-%lu)", ::GetCurrentProcessId());
    m_pipe.reset(::CreateNamedPipeW(Utf8ToWString(name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, kBufferSize,
                                    kBufferSize, 0, nullptr));
    Require(m_pipe && CreateProcessAsServiceUser({.application = GetThisModulePath(), .commandLine = "peer " + name}));
    // The peer may open the pipe before this call, which then fails with ERROR_PIPE_CONNECTED
    // although the connection stands.
    Require(::ConnectNamedPipe(m_pipe.get(), nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED);
}

void CBarePipe::Serve(const std::wstring& name) {
    const UniqueHandle pipe(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, {}));
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
    // A failed read between batches is the normal end, but one inside a batch throws.
    for (SAnnouncement next; Read(pipe, MutableBytesOf(next));) {
        request.resize(next.requestSize);
        reply.resize(next.replySize);
        for (size_t i = 0; i < next.count; ++i) {
            Require(Read(pipe, request) && Write(pipe, reply));
        }
    }
}

void CBarePipe::Announce(size_t count, size_t requestSize, size_t replySize) {
    m_reply.resize(replySize);
    Require(Write(m_pipe, BytesOf(SAnnouncement{count, requestSize, replySize})));
}

void CBarePipe::Exchange(ByteView request) {
    Require(Write(m_pipe, request) && Read(m_pipe, m_reply));
}
