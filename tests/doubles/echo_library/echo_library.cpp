// Stands in for the library where the host alone is tested or measured. It sends back what it was given, except for
// these WebSocket texts and these ends of an HTTP path:
//
//   block    answers "blocked", and returns only once another connection has said "release", one for each block
//   closed   answers once a socket that said "watch" has been reported closed, with whether it was still a socket then
//   silence  no answer
//   twice    two answers
//   stream   a multipart stream of two parts
#include <corvantis/host.h>
#include <winsock2.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "foundation/handles.h"
#include "foundation/string_utils.h"

namespace {

const UniqueHandle g_releases(::CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr));
const Event g_watchedClosed;
std::atomic<uint32_t> g_watchedSocket;
std::atomic<bool> g_watchedWasOpen;

uint32_t CopyText(std::string_view text, char* buffer) {
    if (buffer) CopyToFixedText({buffer, text.size() + 1}, text);
    return text.size() + 1;
}

}  // namespace

int32_t DistributeCommandEx(uint32_t id, uint64_t context, int32_t isWebSocket, const char* text, const char* content,
                            const uint8_t* data, uint32_t dataLength, uint32_t, HostSendFunction hostSend,
                            uint32_t socket, const char*, HostFetchFunction, HostUploadMapFunction,
                            HostModuleCallFunction, HostModuleCallExFunction) {
    const auto send = [&](const char* answer, ByteView payload = {}, const char* headers = nullptr) {
        return hostSend(id, context, answer, payload.data(), payload.size(), headers);
    };
    const std::string_view request = text;
    if (request.ends_with("block")) {
        return send("blocked") && ::WaitForSingleObject(g_releases.get(), INFINITE) == WAIT_OBJECT_0;
    }
    if (request.ends_with("closed")) return g_watchedClosed.Wait() && send(g_watchedWasOpen ? "open" : "gone");
    if (request.ends_with("silence")) return 1;
    if (request.ends_with("twice")) return send("first") + send("second");
    if (request.ends_with("stream")) {
        send("", {}, R"({"Content-Type": "multipart/x-mixed-replace; boundary=b"})");
        return send("--b\r\n\r\n", AsBytes("one")) && send("--b\r\n\r\n", AsBytes("two")) && send("--b\r\n\r\n");
    }
    if (request.ends_with("release")) ::ReleaseSemaphore(g_releases.get(), 1, nullptr);
    if (request.ends_with("watch")) g_watchedSocket = socket;
    return isWebSocket ? send(text, {data, dataLength}) : send(FormatString("%s\n%s", text, content).c_str());
}

void CloseWebSocket(uint32_t socket) {
    if (uint32_t watched = socket; !g_watchedSocket.compare_exchange_strong(watched, 0)) return;
    sockaddr_storage address;
    int size = sizeof address;
    g_watchedWasOpen = ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    g_watchedClosed.Set();
}

uint8_t DoAction(int32_t, const char*, const char*, uint32_t) {
    return true;
}

uint32_t GetAlias(char* buffer) {
    return CopyText("kvt", buffer);
}

uint32_t GetVersionDesc(char* buffer) {
    return CopyText("echo", buffer);
}

int32_t GetImage(const char*, HostImageRecord*, uint32_t*) {
    return 0;
}
