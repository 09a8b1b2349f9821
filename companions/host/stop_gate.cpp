#include "host/stop_gate.h"

bool CStopGate::Enter() {
    const std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    ++m_holders;
    return true;
}

void CStopGate::Leave() {
    const std::lock_guard lock(m_mutex);
    if (--m_holders == 0) m_empty.notify_all();
}

bool CStopGate::Close(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    return m_empty.wait_for(lock, timeout, [this] { return m_holders == 0; });
}
