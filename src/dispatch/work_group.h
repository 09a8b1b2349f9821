// Jobs that run on the system's thread pool, and may block for as long as they like. Those of one group run side by
// side up to its bound; beyond it they wait in the group's queue, in the order given, for a running one to end, so a
// crowd of jobs costs memory for each and no thread of its own.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>

#include "foundation/handles.h"

class WorkGroup {
public:
    static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

    explicit WorkGroup(size_t maxRunning = kUnbounded);
    // Waits.
    ~WorkGroup();

    // From any thread, also from a job. An exception that leaves the job is logged.
    void Run(std::function<void()> job);

    // Until every job has ended and what it captured is destroyed, those that waited too. Never from a job of this
    // group.
    void Wait();

private:
    static void CALLBACK RunJobs(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WORK work);

    const size_t m_maxRunning;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_jobs;
    size_t m_running = 0;  // callbacks submitted that have not yet found the queue empty
    UniqueResource<PTP_WORK, ::CloseThreadpoolWork> m_work;
};
