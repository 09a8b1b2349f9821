#include "foundation/read_write_lock.h"

#include <algorithm>
#include <chrono>

#include "foundation/win32.h"

namespace {

bool WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
               const auto& ready) {
    if (timeoutMs == kNoWait) return ready();
    if (timeoutMs != kWaitForever) return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    changed.wait(lock, ready);
    return true;
}

}  // namespace

bool CReadWriteLock::LockRead(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (Holder* own = FindOwnHolder()) {
        ++own->reads;
        return true;
    }
    if (!WaitUntil(m_changed, lock, timeoutMs, [this] { return m_waitingWriters == 0 && !IsWritten(); })) return false;
    m_holders.push_back({.thread = ::GetCurrentThreadId(), .reads = 1, .writes = 0});
    return true;
}

bool CReadWriteLock::LockWrite(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    Holder* own = FindOwnHolder();
    if (own && m_holders.size() == 1) {
        ++own->writes;
        return true;
    }
    if (timeoutMs == kNoWait && (!m_holders.empty() || m_waitingWriters > 0)) return false;

    // A reader gives up its share while it waits, or two readers that both upgrade would wait for each other.
    const uint32_t reads = own ? std::exchange(own->reads, 0) : 0;
    if (own) RemoveIfIdle(*own);

    ++m_waitingWriters;
    WaitUntil(m_changed, lock, timeoutMs, [this] { return m_holders.empty(); });
    --m_waitingWriters;
    if (!m_holders.empty()) m_changed.notify_all();  // readers may have been waiting only because of this thread

    // The caller still counts on its read holds, however long it takes to get them back.
    if (reads > 0) m_changed.wait(lock, [this] { return !IsWritten(); });

    const bool acquired = m_holders.empty();
    if (acquired || reads > 0) {
        m_holders.push_back({.thread = ::GetCurrentThreadId(), .reads = reads, .writes = acquired ? 1u : 0u});
    }
    return acquired;
}

void CReadWriteLock::UnlockRead() {
    const std::lock_guard lock(m_mutex);
    Holder* own = FindOwnHolder();
    if (!own || own->reads == 0) return;
    --own->reads;
    RemoveIfIdle(*own);
}

void CReadWriteLock::UnlockWrite() {
    const std::lock_guard lock(m_mutex);
    Holder* own = FindOwnHolder();
    if (!own || own->writes == 0) return;
    --own->writes;
    if (own->writes == 0 && own->reads > 0) m_changed.notify_all();  // now a reader, whom others may join
    RemoveIfIdle(*own);
}

void CReadWriteLock::UnlockAll() {
    const std::lock_guard lock(m_mutex);
    Holder* own = FindOwnHolder();
    if (!own) return;
    own->reads = 0;
    own->writes = 0;
    RemoveIfIdle(*own);
}

CReadWriteLock::Holder* CReadWriteLock::FindOwnHolder() {
    const auto own = std::ranges::find(m_holders, ::GetCurrentThreadId(), &Holder::thread);
    return own == m_holders.end() ? nullptr : &*own;
}

bool CReadWriteLock::IsWritten() const {
    return !m_holders.empty() && m_holders.front().writes > 0;
}

void CReadWriteLock::RemoveIfIdle(Holder& holder) {
    if (holder.reads > 0 || holder.writes > 0) return;
    holder = m_holders.back();
    m_holders.pop_back();
    if (m_holders.empty()) m_changed.notify_all();
}
