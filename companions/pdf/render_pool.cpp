/*
 * Shares cores between processes through named mutexes, and spreads page jobs over threads that
 * each drive one renderer process. Queue appends a job, a thread in Serve draws into its image
 * outside the lock, and Take waits for the front job. One lock guards the jobs and counters, and
 * one condition variable wakes renderers and taker alike. Once the last renderer has ended,
 * waiting and later jobs are marked done with its failure, so that Take never waits for them in
 * vain.
 */
#include "pdf/render_pool.h"

#include <bit>
#include <optional>
#include <system_error>
#include <utility>

#include "pdf/renderer_process.h"

namespace pdf {
namespace {

// One name for each core, in the session that every process of the service shares.
constexpr wchar_t kCoreSharePrefix[] = L"qvpdf_core_";

int CoresOfProcess() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
    // A process that spans several processor groups can get a mask of zero, which still counts as
    // one core.
    return std::max(std::popcount(static_cast<uint64_t>(process)), 1);
}

}  // namespace

// A mutex, unlike a counting semaphore, is given back by the system when the thread that holds it ends.
CoreShares::CoreShares(int wanted) {
    for (int core = 0, cores = CoresOfProcess(); core < cores && Count() < wanted; ++core) {
        UniqueHandle share(::CreateMutexW(nullptr, FALSE, (kCoreSharePrefix + std::to_wstring(core)).c_str()));
        if (!share) continue;
        const DWORD taken = ::WaitForSingleObject(share.get(), 0);
        // An abandoned mutex belongs to the waiting thread just as a free one does; its last
        // holder ended without releasing it.
        if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) m_held.push_back(std::move(share));
    }
}

CoreShares::~CoreShares() {
    // Closing a handle does not release its mutex, so this comes first, and it works only on the
    // thread that took them.
    for (const UniqueHandle& share : m_held) {
        ::ReleaseMutex(share.get());
    }
}

RenderPool::RenderPool(InputOpener open, std::string password, std::chrono::milliseconds timeLimit, int renderers)
    : m_renderersLeft(std::max(renderers, 1)) {
    // Kept apart because threads already started may lower m_renderersLeft while the loop runs.
    const int wanted = m_renderersLeft;
    try {
        while (Renderers() < wanted) {
            m_threads.emplace_back([this, open, password, timeLimit] { Serve(open, password, timeLimit); });
        }
    } catch (const std::system_error&) {
        if (m_threads.empty()) throw;
        const std::lock_guard lock(m_lock);
        // With 4 wanted and 2 started, 2 are taken off. If both have failed by then, the count
        // goes from 2 to 0, and Queue fails each page at once.
        m_renderersLeft -= wanted - Renderers();  // those started may have ended already
    }
}

RenderPool::~RenderPool() {
    // Set before the joins, as a thread busy in Render does not look at m_stopping.
    m_stop.Set();
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

// The push is all that can fail, and then nothing is queued: the caller fails the page in its turn.
void RenderPool::Queue(int32_t page, bool withAnnotations, NewDib image) {
    {
        const std::lock_guard lock(m_lock);
        Job& job = m_jobs.emplace_back(Job{page, withAnnotations, std::move(image)});
        if (m_renderersLeft == 0) {
            job.failure = m_lastFailure;
            job.done = true;
            return;
        }
        ++m_unbegun;
    }
    m_changed.notify_all();
}

NewDib RenderPool::Take() {
    std::unique_lock lock(m_lock);
    Job& job = m_jobs.front();
    m_changed.wait(lock, [&] { return job.done; });
    // Moved out first, since pop_front destroys the job.
    const std::exception_ptr failure = std::move(job.failure);
    NewDib image = std::move(job.image);
    m_jobs.pop_front();
    if (failure) std::rethrow_exception(failure);
    return image;
}

void RenderPool::Serve(const InputOpener& open, const std::string& password, std::chrono::milliseconds timeLimit) {
    std::optional<RendererProcess> renderer;
    try {
        const std::shared_ptr<InputSource> document = open();
        renderer.emplace(*document, password, timeLimit, m_stop.get());
    } catch (...) {
        const std::lock_guard lock(m_lock);
        return EndRenderer(std::current_exception());
    }

    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return m_stopping || m_unbegun != 0; });
            if (m_stopping) return;
            // With 5 jobs of which 2 are unbegun, this takes index 3 and leaves 1 unbegun. The
            // pointer outlives the lock because a deque keeps its other elements in place when its
            // ends grow or shrink.
            job = &m_jobs[m_jobs.size() - m_unbegun--];
        }
        std::exception_ptr failure;
        try {
            renderer->Render(job->page, job->withAnnotations, job->image.view);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(m_lock);
        job->failure = failure;
        job->done = true;
        if (failure) return EndRenderer(failure);
        // Waking a single thread could reach an idle renderer instead of the taker.
        m_changed.notify_all();
    }
}

void RenderPool::EndRenderer(std::exception_ptr failure) {
    m_lastFailure = std::move(failure);
    if (--m_renderersLeft == 0) {
        // No other renderer is at work here, so the unbegun jobs at the end are all that remain
        // undone.
        for (auto job = m_jobs.end() - static_cast<ptrdiff_t>(std::exchange(m_unbegun, 0)); job != m_jobs.end();
             ++job) {
            job->failure = m_lastFailure;
            job->done = true;
        }
    }
    m_changed.notify_all();
}

}  // namespace pdf
