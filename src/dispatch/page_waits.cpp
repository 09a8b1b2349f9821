#include "dispatch/page_waits.h"

#include "service/environment.h"

PageWaits::Wait::Wait(PageWaits& waits) : m_waits(waits) {
    const std::scoped_lock lock(waits.m_lock);
    m_handle = ++waits.m_lastHandle;
    waits.m_running.emplace(m_handle, &m_ended);
    if (waits.m_closed || IsServiceStopping()) m_ended.Set();
}

PageWaits::Wait::~Wait() {
    const std::scoped_lock lock(m_waits.m_lock);
    m_waits.m_running.erase(m_handle);
}

bool PageWaits::Release(int64_t handle) {
    const std::scoped_lock lock(m_lock);
    const auto wait = m_running.find(handle);
    if (wait == m_running.end()) return false;
    wait->second->Set();
    return true;
}

void PageWaits::GiveUp() {
    const std::scoped_lock lock(m_lock);
    for (const auto& [handle, ended] : m_running) {
        ended->Set();
    }
}

void PageWaits::Close() {
    {
        const std::scoped_lock lock(m_lock);
        m_closed = true;
    }
    GiveUp();
}
