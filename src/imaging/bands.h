#pragma once

#include <cstddef>
#include <functional>

inline constexpr int kBandRows = 64;

// Calls work(first, end) for every band of kBandRows rows, in no particular order: on all cores when `cost`, roughly
// the bytes that the whole job touches, makes that worth while. An exception reaches the caller after the last band.
void ForEachBand(int rows, size_t cost, const std::function<void(int first, int end)>& work);
