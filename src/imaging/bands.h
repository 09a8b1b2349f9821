#pragma once

#include <cstddef>
#include <functional>

inline constexpr int kBandRows = 64;

using BandWork = std::function<void(int first, int end)>;

// Calls the work for every band of kBandRows rows, in no particular order, on as many cores as `cost` (roughly the
// bytes that the whole job touches) makes worth while. An exception reaches the caller once all threads have stopped.
void ForEachBand(int rows, size_t cost, const BandWork& work);
