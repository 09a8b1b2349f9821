/*
 * Keeps one error record per thread id behind a lock. Writers go through OwnRecord, which creates
 * or resets the caller's entry, while Find only reads and returns a copy that stays valid after
 * the lock is released.
 */
#include "client/thread_errors.h"

#include <atomic>

#include "foundation/win32.h"

namespace {

// Never 0, and never the same for two threads.
uint64_t ThisThreadSerial() {
    static std::atomic<uint64_t> threads = 0;
    thread_local const uint64_t serial = ++threads;
    return serial;
}

}  // namespace

// Needs the lock.
ThreadErrors::Record& ThreadErrors::OwnRecord() {
    Entry& entry = m_entries[::GetCurrentThreadId()];
    // A new entry has serial 0, which matches no thread, so it is set up here just like one left
    // by an ended thread.
    if (entry.threadSerial != ThisThreadSerial()) entry = {ThisThreadSerial(), {}};
    return entry.record;
}

// Leaves the detail as it is.
void ThreadErrors::SetCode(ErrorCode code, int32_t subCode) {
    const std::scoped_lock lock(m_lock);
    Record& record = OwnRecord();
    record.code = code;
    record.subCode = subCode;
}

void ThreadErrors::SetDetail(std::string_view text) {
    const std::scoped_lock lock(m_lock);
    OwnRecord().detail = text;
}

std::optional<ThreadErrors::Record> ThreadErrors::Find() const {
    const std::scoped_lock lock(m_lock);
    const auto found = m_entries.find(::GetCurrentThreadId());
    if (found == m_entries.end() || found->second.threadSerial != ThisThreadSerial()) return std::nullopt;
    return found->second.record;
}
