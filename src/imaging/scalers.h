// The ways of scaling one whole DIB onto another. Each writes every pixel of the target, rows in parallel, and may
// throw std::bad_alloc for its tables of weights.
#pragma once

#include "imaging/dib.h"

// Between DIBs of 1, 4, 8 or 24 bits.
void ScaleNearest(const DibView& source, const MutableDibView& target);
void ScaleBilinear(const DibView& source, const MutableDibView& target);
void ScaleBSpline(const DibView& source, const MutableDibView& target);
void ScaleByAreaAverage(const DibView& source, const MutableDibView& target);

// An average in whole numbers that rounds down, for 24 bits and a target that is smaller both ways.
void ShrinkByBoxes(const DibView& source, const MutableDibView& target);

inline float ScaleFactor(int sourceSize, int targetSize) {
    return static_cast<float>(sourceSize) / static_cast<float>(targetSize);
}
