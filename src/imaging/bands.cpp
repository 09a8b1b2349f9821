// The helpers come from the system's thread pool. OpenMP would start a team of its own for every calling thread, which
// takes longer than most operations do, and would wait for helpers that a busy machine has not even started.
#include "imaging/bands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "foundation/handles.h"

namespace {

// Below this, waking a helper takes longer than the work that it would do.
constexpr size_t kCostPerThread = 512 * 1024;

// Waits for the helpers that are at work, and calls off those that have not begun.
void FinishWork(PTP_WORK work) {
    ::WaitForThreadpoolWorkCallbacks(work, TRUE);
    ::CloseThreadpoolWork(work);
}

class BandQueue {
public:
    BandQueue(int rows, const BandWork& work) : m_rows(rows), m_work(work) {}

    void Run(size_t threads) {
        UniqueResource<PTP_WORK, FinishWork> helpers;
        if (threads > 1) helpers.reset(::CreateThreadpoolWork(Help, this, nullptr));
        for (size_t started = 1; helpers && started < threads; ++started) {
            ::SubmitThreadpoolWork(helpers.get());
        }
        Drain();
        helpers.reset();
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    static void CALLBACK Help(PTP_CALLBACK_INSTANCE, void* queue, PTP_WORK) { static_cast<BandQueue*>(queue)->Drain(); }

    void Drain() noexcept {
        try {
            for (int64_t first = TakeBand(); first < m_rows; first = TakeBand()) {
                m_work(static_cast<int>(first), static_cast<int>(std::min(first + kBandRows, m_rows)));
            }
        } catch (...) {
            if (!m_failed.test_and_set()) m_failure = std::current_exception();
        }
    }

    int64_t TakeBand() { return m_nextRow.fetch_add(kBandRows); }

    const int64_t m_rows;
    const BandWork& m_work;
    std::atomic<int64_t> m_nextRow = 0;
    std::atomic_flag m_failed;
    std::exception_ptr m_failure;
};

}  // namespace

void ForEachBand(int rows, size_t cost, const BandWork& work) {
    static const size_t processors = std::thread::hardware_concurrency();
    const size_t bands = (static_cast<size_t>(rows) + kBandRows - 1) / kBandRows;
    BandQueue(rows, work).Run(std::min({processors, bands, cost / kCostPerThread}));
}
