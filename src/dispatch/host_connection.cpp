#include "dispatch/host_connection.h"

#include <atomic>

#include "foundation/clock.h"
#include "service/environment.h"

namespace {

constexpr int64_t kRecentSeconds = 30;

std::atomic<int64_t> g_lastActivity = 0;
std::atomic<int32_t> g_dispatches = 0;

}  // namespace

int32_t SendBackToHost(const HostConnection& connection, const std::string& text, ByteView data,
                       const char* headersJson) {
    if (!connection.send || IsServiceStopping()) return 0;
    HostActivity::Note();
    return connection.send(connection.connectionId, connection.hostContext, text.c_str(), data.data(),
                           static_cast<uint32_t>(data.size()), headersJson);
}

void HostActivity::Forget() {
    g_lastActivity = 0;
}

void HostActivity::Note() {
    g_lastActivity = UnixTimeSeconds();
}

HostActivity::Dispatch::Dispatch() {
    ++g_dispatches;
    Note();
}

HostActivity::Dispatch::~Dispatch() {
    Note();
    --g_dispatches;
}

bool HostActivity::IsRecent(int64_t now) {
    return g_dispatches > 0 || now - g_lastActivity <= kRecentSeconds;
}

bool HostActivity::IsRecent() {
    return IsRecent(UnixTimeSeconds());
}
