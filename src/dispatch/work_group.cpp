#include "dispatch/work_group.h"

#include <exception>
#include <new>

#include "foundation/log.h"

WorkGroup::WorkGroup(size_t maxRunning)
    : m_maxRunning(maxRunning), m_work(::CreateThreadpoolWork(&RunJobs, this, nullptr)) {
    if (!m_work) throw std::bad_alloc();
}

WorkGroup::~WorkGroup() {
    Wait();
}

void WorkGroup::Run(std::function<void()> job) {
    {
        const std::scoped_lock lock(m_lock);
        m_jobs.push_back(std::move(job));
        if (m_running == m_maxRunning) return;  // a running callback takes it once its job has ended
        ++m_running;
    }
    ::SubmitThreadpoolWork(m_work.get());
}

void WorkGroup::Wait() {
    // A callback returns only once it has found the queue empty, so this waits for the jobs that waited too.
    ::WaitForThreadpoolWorkCallbacks(m_work.get(), /*fCancelPendingCallbacks=*/FALSE);
}

// Takes jobs until none waits. Every callback that was submitted finds one: it was counted as the job was queued.
void CALLBACK WorkGroup::RunJobs(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WORK) {
    // Makes the pool keep a thread for other jobs, where it would otherwise wait to see whether this one blocks.
    ::CallbackMayRunLong(instance);

    auto& group = *static_cast<WorkGroup*>(context);
    std::unique_lock lock(group.m_lock);
    while (!group.m_jobs.empty()) {
        {
            const std::function<void()> job = std::move(group.m_jobs.front());
            group.m_jobs.pop_front();
            lock.unlock();
            try {
                job();
            } catch (const std::exception& failure) {
                Log(LogLevel::Error, "unhandled exception: %s", failure.what());
            }
        }  // what the job captured is gone before the next one begins, and before Wait can return
        lock.lock();
    }
    --group.m_running;
}
