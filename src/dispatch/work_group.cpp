#include "dispatch/work_group.h"

#include <exception>
#include <new>

#include "foundation/log.h"

WorkGroup::WorkGroup() : m_work(::CreateThreadpoolWork(&RunNext, this, nullptr)) {
    if (!m_work) throw std::bad_alloc();
}

WorkGroup::~WorkGroup() {
    Wait();
}

void WorkGroup::Run(std::function<void()> job) {
    {
        const std::scoped_lock lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    ::SubmitThreadpoolWork(m_work.get());
}

void WorkGroup::Wait() {
    ::WaitForThreadpoolWorkCallbacks(m_work.get(), /*fCancelPendingCallbacks=*/FALSE);
}

void CALLBACK WorkGroup::RunNext(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WORK) {
    // Makes the pool keep a thread for other jobs, where it would otherwise wait to see whether this one blocks.
    ::CallbackMayRunLong(instance);

    auto& group = *static_cast<WorkGroup*>(context);
    std::unique_lock lock(group.m_lock);
    const std::function<void()> job = std::move(group.m_jobs.front());
    group.m_jobs.pop_front();
    lock.unlock();

    try {
        job();
    } catch (const std::exception& failure) {
        Log(LogLevel::Error, "unhandled exception: %s", failure.what());
    }
}
