/*
 * Decides from recorded events and the caller's clock whether a client is kept, has its devices
 * released or is closed. The events set flags and the start of the idle time; Review weighs them
 * and may move that start itself.
 */
#include "dispatch/client_lifetime.h"

#include <utility>

#include "dispatch/twain_task.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kReleaseAfterMs = 5 * kMsPerSecond;

// A page's negative time-out, other than -1, has always run out.
bool HasRunOut(uint32_t timeout, int64_t idleMs) {
    // The cast makes 0xFFFFFFFE count as -2 seconds, which any idle time exceeds; 0 runs out at
    // once.
    return timeout != kNeverClose && idleMs >= static_cast<int32_t>(timeout) * kMsPerSecond;
}

}  // namespace

void ClientLifetime::AddUse() {
    ++m_nInUse;
    // The closing flag stays set, so a call alone postpones the end but does not reopen the
    // client.
    m_bPageGone = false;
}

void ClientLifetime::EndUse(int64_t now) {
    --m_nInUse;
    m_idleSince = now;
}

bool ClientLifetime::OnHandshake() {
    m_bReleased = false;
    return std::exchange(m_bClosing, false);
}

void ClientLifetime::OnPageGone(int64_t now) {
    m_bClosing = m_bPageGone = true;
    m_idleSince = now;
}

ClientLifetime::Verdict ClientLifetime::Review(const Circumstances& circumstances) {
    if (IsInUse() || !m_bClosing) return Verdict::Keep;
    if (circumstances.hasWork && !m_bPageGone) {
        m_idleSince = circumstances.now;
        return Verdict::Keep;
    }

    const int64_t idleMs = circumstances.now - m_idleSince;
    if (HasRunOut(circumstances.closeTimeout, idleMs)) {
        if (!circumstances.sleeping) return Verdict::Close;
        // Idle time starts again, so a full time-out must pass before closing is considered anew;
        // the devices may still be released below.
        m_idleSince = circumstances.now;
    } else if (idleMs < kReleaseAfterMs) {
        return Verdict::Keep;
    }
    return std::exchange(m_bReleased, true) ? Verdict::Keep : Verdict::ReleaseDevices;
}

void ClientLifetime::OnReleaseFailed(int64_t now) {
    m_bReleased = false;
    m_idleSince = now;
}
