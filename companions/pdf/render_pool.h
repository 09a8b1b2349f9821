// Pages of one document rendered on several renderer processes side by side, each started and bounded as one
// RendererProcess is. Pages are queued and taken back in the order queued; a page's failure is thrown when it is taken,
// so that the pages before it are taken first. A renderer that fails renders no more; when none is left, every page
// still queued fails as the last of them did. Destroying the pool stops every renderer at once.
//
// Queue and Take belong to one thread: the one that made the pool.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/handles.h"
#include "pdf/source.h"
#include "raster/raster.h"

namespace pdf {

// The cores that renderings of every process of the service share: a renderer holds one while it lives. Held by the
// thread that took them, and given back when it ends, even by a crash.
class CoreShares {
public:
    // Takes as many as are free, up to `wanted`.
    explicit CoreShares(int wanted);
    ~CoreShares();
    CoreShares(const CoreShares&) = delete;
    CoreShares& operator=(const CoreShares&) = delete;

    int Count() const { return static_cast<int>(m_held.size()); }

private:
    std::vector<UniqueHandle> m_held;
};

class RenderPool {
public:
    RenderPool(InputOpener open, std::string password, std::chrono::milliseconds timeLimit, int renderers);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    int Renderers() const { return static_cast<int>(m_threads.size()); }

    // The page is drawn into the image, which the pool holds until it is taken. One that cannot be queued throws, and
    // leaves the pool as it was.
    void Queue(int32_t page, bool withAnnotations, NewDib image);
    // The oldest page queued and not yet taken.
    NewDib Take();

private:
    struct Job {
        int32_t page = 0;
        bool withAnnotations = false;
        NewDib image;
        std::exception_ptr failure;
        bool done = false;
    };

    void Serve(const InputOpener& open, const std::string& password, std::chrono::milliseconds timeLimit);
    // Under the lock.
    void EndRenderer(std::exception_ptr failure);

    Event m_stop{Event::Kind::ManualReset};
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Every job not yet taken, in the order queued. Renderers begin jobs in that order and only a job that is done is
    // taken, so those that wait for a renderer are the last m_unbegun. One container, so that a job that cannot be
    // queued leaves nothing behind that would never be done. A job stays where it is until it is taken.
    std::deque<Job> m_jobs;
    size_t m_unbegun = 0;
    int m_renderersLeft = 0;
    std::exception_ptr m_lastFailure;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace pdf
