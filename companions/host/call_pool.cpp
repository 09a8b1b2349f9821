/*
 * Queues calls by origin and runs them on worker threads, one call per turn, so that origins with
 * waiting calls alternate. Run adds a call and may make a thread; workers loop in Work, taking the
 * front origin of m_turns. Both alter an origin through Change, which keeps m_startable and
 * m_turns in step. One mutex guards this state and is released while a call runs.
 */
#include "host/call_pool.h"

#include <algorithm>

CCallPool::CCallPool(size_t maxThreads, size_t maxPerOrigin, std::chrono::milliseconds idleThreadLife)
    : m_maxThreads(maxThreads), m_maxPerOrigin(maxPerOrigin), m_idleThreadLife(idleThreadLife) {}

CCallPool::~CCallPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    // The local list joins the threads when it is destroyed, after the unlock that lets them
    // finish.
    std::list<std::jthread> threads = std::move(m_threads);
    threads.splice(threads.end(), m_ended);
    lock.unlock();
    m_work.notify_all();
}

void CCallPool::Run(const std::string& origin, Call call, Length length) {
    // Joined after the lock is released: a thread's end is slow under Wine, and workers need the lock meanwhile.
    std::list<std::jthread> ended;
    const std::lock_guard lock(m_mutex);
    Change(m_origins.try_emplace(origin).first, [&](SOrigin& entry) {
        entry.waiting.push_back({std::move(call), length});
    });
    // A thread that is idle, starting or running a brief call will be free soon.
    const bool allMayBlock = m_idle == 0 && m_threads.size() == m_mayBlock;
    // A notified thread counts as idle until it wakes, so a second startable call arriving before
    // then gives 2 > 1 and can start a thread.
    if (m_startable > m_idle && m_threads.size() < m_maxThreads && (length == Length::MayBlock || allMayBlock)) {
        ended.splice(ended.end(), m_ended);
        // The new thread's first step is to take the lock held here, so it cannot use its list
        // entry before the assignment is complete.
        const Thread thread = m_threads.emplace(m_threads.end());
        *thread = std::jthread([this, thread] { Work(thread); });
    }
    m_work.notify_one();
}

size_t CCallPool::ThreadCount() const {
    const std::lock_guard lock(m_mutex);
    return m_threads.size();
}

size_t CCallPool::CanStart(const SOrigin& origin) const {
    // With a limit of 2, one call running and three waiting, this gives min(3, 1) = 1.
    return std::min(origin.waiting.size(), m_maxPerOrigin - std::min(origin.running, m_maxPerOrigin));
}

// Keeps the count of startable calls and the round of turns right across a change to one origin.
void CCallPool::Change(Origin origin, auto change) {
    m_startable -= CanStart(origin->second);
    change(origin->second);
    m_startable += CanStart(origin->second);
    if (CanStart(origin->second) && !origin->second.hasTurn) {
        origin->second.hasTurn = true;
        m_turns.push_back(origin);
    } else if (origin->second.waiting.empty() && !origin->second.running && !origin->second.hasTurn) {
        // Invalidates the iterator, so callers must not use it after Change.
        m_origins.erase(origin);
    }
}

void CCallPool::Work(Thread self) {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (!m_turns.empty()) {
            const Origin origin = m_turns.front();
            m_turns.pop_front();
            // Cleared first, so that Change can queue the origin again at the back if more of its
            // calls may start.
            origin->second.hasTurn = false;
            SCall call;
            Change(origin, [&](SOrigin& entry) {
                call = std::move(entry.waiting.front());
                entry.waiting.pop_front();
                ++entry.running;
            });
            const size_t mayBlock = call.length == Length::MayBlock;
            m_mayBlock += mayBlock;
            lock.unlock();
            call.call();
            // Destroys what the call captured while the lock is free; a destructor there that
            // calls Run would otherwise deadlock.
            call.call = nullptr;
            lock.lock();
            m_mayBlock -= mayBlock;
            Change(origin, [](SOrigin& entry) { --entry.running; });
            continue;
        }
        // Calls held back by their origin's limit are not lost: the worker that finishes a running
        // one queues the origin again and loops.
        if (m_stopping) return;
        ++m_idle;
        const bool hasWork = m_work.wait_for(lock, m_idleThreadLife, [this] { return !m_turns.empty() || m_stopping; });
        --m_idle;
        if (!hasWork) {
            // A thread cannot join itself, so it leaves its entry for Run or the destructor;
            // splicing keeps the iterator valid.
            m_ended.splice(m_ended.end(), m_threads, self);
            return;
        }
    }
}
