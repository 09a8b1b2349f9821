// The way back to whoever sent a message, and the one door through which answers and events leave the library.
#pragma once

#include <corvantis/host.h>

#include <cstdint>
#include <string>

#include "foundation/bytes.h"

// What the host offers besides sending. Each may be null.
struct HostFunctions {
    HostFetchFunction fetch = nullptr;
    HostUploadMapFunction uploadMap = nullptr;
    HostModuleCallFunction moduleCall = nullptr;
    HostModuleCallExFunction moduleCallEx = nullptr;
};

// A value that may be kept and used on any thread: once the peer is gone, sending merely fails.
struct HostConnection {
    uint32_t connectionId = 0;
    uint64_t hostContext = 0;
    HostSendFunction send = nullptr;
    uint32_t socket = 0;
    bool isWebSocket = false;
    uint32_t browserType = 0;  // 0 is a client that is not supported
    std::string origin = {};
    HostFunctions functions = {};
};

inline constexpr int32_t kSent = 1;

// The host's result: kSent, or 0 when the peer is gone. Also 0, without calling the host, while the service stops.
int32_t SendBackToHost(const HostConnection& connection, const std::string& text, ByteView data = {},
                       const char* headersJson = nullptr);

// When the library last exchanged anything with the host, from which the host judges how long it may sleep.
namespace HostActivity {
void Forget();
void Note();

// The library counts as busy for as long as one lives, however long that is; its end counts as an exchange.
class Dispatch {
public:
    Dispatch();
    ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
};

// Busy, or at most 30 seconds before `now` (seconds since 1970).
bool IsRecent(int64_t now);
bool IsRecent();
}  // namespace HostActivity
