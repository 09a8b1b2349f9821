// Jobs that run side by side on the system's thread pool, and may block for as long as they like.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "foundation/handles.h"

class WorkGroup {
public:
    WorkGroup();
    // Waits.
    ~WorkGroup();

    // From any thread, also from a job. An exception that leaves the job is logged.
    void Run(std::function<void()> job);

    // Until every job has ended and what it captured is destroyed. Never from a job of this group.
    void Wait();

private:
    static void CALLBACK RunNext(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WORK work);

    std::mutex m_lock;
    std::deque<std::function<void()>> m_jobs;
    UniqueResource<PTP_WORK, ::CloseThreadpoolWork> m_work;
};
