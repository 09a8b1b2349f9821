// The pool of renderers, against allocations that fail where the test says.
#include "pdf/render_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "foundation/handles.h"

namespace {

// The allocations that the arming thread may still make before the next one fails; none fails when negative. Only that
// thread counts, since the renderers' threads and the runtime allocate on their own.
thread_local long t_allocationsLeft = -1;

class FailingAllocations {
public:
    explicit FailingAllocations(long succeeding) { t_allocationsLeft = succeeding; }
    ~FailingAllocations() { t_allocationsLeft = -1; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

void* operator new(size_t size) {
    if (t_allocationsLeft == 0) throw std::bad_alloc();
    if (t_allocationsLeft > 0) --t_allocationsLeft;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

namespace {

// Every allocation that queueing a page makes fails in its turn, at each of many lengths of the queue, while the
// renderers are still starting. A page that could not be queued is not in the pool, and every page that was ends with
// the renderers' failure once they give up: none waits for a renderer that will never take it.
TEST(RenderPool, APageThatCannotBeQueuedLeavesThePoolAsItWas) {
    const Event started(Event::Kind::ManualReset);
    const pdf::InputOpener failsWhenStarted = [&]() -> std::shared_ptr<InputSource> {
        started.Wait(INFINITE);
        throw std::runtime_error("no renderer");
    };
    pdf::RenderPool pool(failsWhenStarted, "", std::chrono::minutes(1), 2);

    constexpr int32_t kPages = 100;
    int refused = 0;
    for (int32_t page = 0; page < kPages; ++page) {
        for (long succeeding = 0;; ++succeeding) {
            try {
                const FailingAllocations failing(succeeding);
                pool.Queue(page, false, {});
                break;
            } catch (const std::bad_alloc&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);  // the queue grew meanwhile

    started.Set();
    for (int32_t page = 0; page < kPages; ++page) {
        EXPECT_THROW(pool.Take(), std::runtime_error) << page;
    }
}

}  // namespace
