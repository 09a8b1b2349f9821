// The thread on which a list's memory is collected. It starts with the first request and sleeps between requests;
// those that come in during a pass are merged into one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

enum class Collection;

class MemoryCollector {
public:
    explicit MemoryCollector(std::function<void(Collection)> pass) : m_pass(std::move(pass)) {}
    ~MemoryCollector() { Stop(); }

    // False when no thread can be had, and the caller has to run the pass.
    bool Request(Collection collection);

    // For good. Waits for the running pass, which should watch IsStopped.
    void Stop();
    bool IsStopped() const { return m_stopped; }

private:
    void CollectMemoryTask();
    std::optional<Collection> WaitForRequest();

    const std::function<void(Collection)> m_pass;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Collection> m_requested;
    std::atomic<bool> m_stopped = false;
    std::thread m_thread;
};
