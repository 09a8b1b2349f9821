#include "imagestore/memory_collector.h"

#include <exception>
#include <system_error>
#include <utility>

#include "foundation/log.h"
#include "imagestore/image_list.h"

bool MemoryCollector::Request(Collection collection) {
    const std::lock_guard lock(m_mutex);
    if (m_stopped) return true;
    try {
        if (!m_thread.joinable()) m_thread = std::thread(&MemoryCollector::CollectMemoryTask, this);
    } catch (const std::system_error&) {
        return false;
    }
    if (m_requested != Collection::Urgent) m_requested = collection;
    m_wake.notify_one();
    return true;
}

void MemoryCollector::Stop() {
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    m_wake.notify_one();
    std::thread thread = std::move(m_thread);
    lock.unlock();
    if (thread.joinable()) thread.join();
}

void MemoryCollector::CollectMemoryTask() {
    LogTrace("CollectMemoryTask begin");
    while (const std::optional<Collection> collection = WaitForRequest()) {
        try {
            m_pass(*collection);
        } catch (const std::exception& failure) {
            Log(LogLevel::Error, "unhandled exception: %s", failure.what());
        }
    }
    LogTrace("CollectMemoryTask end");
}

// Nothing once stopped.
std::optional<Collection> MemoryCollector::WaitForRequest() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopped || m_requested; });
    if (m_stopped) return std::nullopt;
    return std::exchange(m_requested, std::nullopt);
}
