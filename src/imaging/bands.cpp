#include "imaging/bands.h"

#include <algorithm>
#include <exception>

namespace {

// Below this, waking the other threads takes longer than the work.
constexpr size_t kParallelCost = 512 * 1024;

}  // namespace

void ForEachBand(int rows, size_t cost, const std::function<void(int first, int end)>& work) {
    const int bands = rows / kBandRows + (rows % kBandRows != 0);
    std::exception_ptr failure;

#pragma omp parallel for schedule(dynamic) if (bands > 1 && cost >= kParallelCost)
    for (int band = 0; band < bands; ++band) {
        const int first = band * kBandRows;
        try {
            work(first, first + std::min(kBandRows, rows - first));
        } catch (...) {
#pragma omp critical(band_failure)
            failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}
