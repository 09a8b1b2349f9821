// A re-entrant reader/writer lock that prefers writers, and its scope guards.
//
// A thread that holds the lock may take it again in either mode. A reader may become the writer: at once when it is
// the only reader; otherwise it gives up its share while it waits, so what it has read may be stale afterwards.
// Every hold is released by the thread that took it. Releasing a hold that the thread does not have does nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// Time-outs are in milliseconds.
inline constexpr uint32_t kNoWait = 0;
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

class CReadWriteLock {
public:
    CReadWriteLock() = default;
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    // False when the time ran out; the thread then holds what it held before.
    bool LockRead(uint32_t timeoutMs = kWaitForever);
    bool LockWrite(uint32_t timeoutMs = kWaitForever);

    void UnlockRead();
    void UnlockWrite();
    void UnlockAll();

private:
    struct Holder {
        uint32_t thread;
        uint32_t reads;
        uint32_t writes;
    };

    Holder* FindOwnHolder();
    bool IsWritten() const;
    void RemoveIfIdle(Holder& holder);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Holder> m_holders;  // a writer is the only holder
    uint32_t m_waitingWriters = 0;
};

// Holds a lock for a scope. With a time-out, test the guard before touching what the lock protects.
template <bool (CReadWriteLock::*Acquire)(uint32_t), void (CReadWriteLock::*Release)()>
class [[nodiscard]] LockGuard {
public:
    LockGuard() = default;
    explicit LockGuard(CReadWriteLock& lock, uint32_t timeoutMs = kWaitForever)
        : m_lock((lock.*Acquire)(timeoutMs) ? &lock : nullptr) {}
    LockGuard(LockGuard&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
    ~LockGuard() { reset(); }

    LockGuard& operator=(LockGuard&& other) noexcept {
        reset();
        m_lock = std::exchange(other.m_lock, nullptr);
        return *this;
    }

    explicit operator bool() const { return m_lock != nullptr; }

    // Releases the hold before the scope ends.
    void reset() {
        if (m_lock) (std::exchange(m_lock, nullptr)->*Release)();
    }

private:
    CReadWriteLock* m_lock = nullptr;
};

using ReadLock = LockGuard<&CReadWriteLock::LockRead, &CReadWriteLock::UnlockRead>;
using WriteLock = LockGuard<&CReadWriteLock::LockWrite, &CReadWriteLock::UnlockWrite>;
