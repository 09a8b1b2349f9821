#include "imaging/sampler.h"

#include <cmath>

namespace {

bool IsCubic(Interpolation interpolation) {
    return interpolation == Interpolation::CubicA || interpolation == Interpolation::CubicB;
}

bool RepeatsImage(EdgeMethod edge) {
    return edge == EdgeMethod::Wrap || edge == EdgeMethod::Clamp || edge == EdgeMethod::Mirror;
}

// Brings one coordinate of a position outside the image back into it. Whole numbers stay whole.
double OverflowCoordinate(double position, int size, EdgeMethod edge) {
    if (edge == EdgeMethod::Clamp) return std::clamp<double>(position, 0, size - 1);
    const double rest = std::fmod(position, size);
    if (edge == EdgeMethod::Wrap) return rest < 0 ? rest + size : rest;
    if (position < 0) return -rest;
    return position >= size ? size - (rest + 1) : position;
}

// The pixel at or before a position; for negative whole numbers, the one before.
int64_t CellOf(float position) {
    return static_cast<int64_t>(position) - (position < 0);
}

int64_t NearestCell(float position) {
    return static_cast<int64_t>(position + 0.5f);
}

float CubicKernelA(float distance) {
    const float t = std::abs(distance);
    const float square = t * t;
    if (t < 1) return 1 - 2 * square + square * t;
    return t < 2 ? 4 - 8 * t + 5 * square - square * t : 0;
}

float CubicKernelB(float distance) {
    constexpr float kA = -0.5f;
    const float t = std::abs(distance);
    const float square = t * t;
    const float cube = square * t;
    if (t < 1) return (kA + 2) * cube - (kA + 3) * square + 1;
    return t < 2 ? kA * cube - 5 * kA * square + 8 * kA * t - 4 * kA : 0;
}

}  // namespace

// One side of a box, and how it lies over the pixels.
class Sampler::Coverage {
public:
    Coverage(float center, float size) : m_from(center - size / 2), m_to(center + size / 2) {}

    float Length() const { return m_to - m_from; }
    int64_t First() const { return NearestCell(m_from); }
    int64_t Last() const { return NearestCell(m_to); }

    // The length and the middle of what the box covers of a pixel.
    float Share(int64_t cell) const { return std::max(0.0f, To(cell) - From(cell)); }
    float Middle(int64_t cell) const { return (From(cell) + To(cell)) / 2; }

private:
    float From(int64_t cell) const { return std::max(static_cast<float>(cell) - 0.5f, m_from); }
    float To(int64_t cell) const { return std::min(static_cast<float>(cell) + 0.5f, m_to); }

    float m_from;
    float m_to;
};

Sampler::Sampler(const DibView& dib, const Sampling& sampling) : m_pixels(dib), m_sampling(sampling) {
    m_sampling.background.reserved = 0;
    const bool bilinear = sampling.interpolation != Interpolation::Nearest && !IsCubic(sampling.interpolation);
    if (!bilinear || dib.IsIndexed()) return;

    // Larger whole numbers may be rounded up on their way to single precision.
    constexpr int kLargestExactFloat = 1 << std::numeric_limits<float>::digits;
    m_fixedPointEndX = static_cast<float>(std::min(dib.Width() - 1, kLargestExactFloat));
    m_fixedPointEndY = static_cast<float>(std::min(dib.Height() - 1, kLargestExactFloat));
}

RgbQuad Sampler::Outside(int64_t x, int64_t y) const {
    if (!RepeatsImage(m_sampling.edge)) return m_sampling.background;
    const auto inside = [this](int64_t position, int size) {
        return static_cast<int>(OverflowCoordinate(static_cast<double>(position), size, m_sampling.edge));
    };
    return m_pixels.At(inside(x, m_pixels.Dib().Width()), inside(y, m_pixels.Dib().Height()));
}

RgbQuad Sampler::Interpolate(float x, float y) const {
    if (m_sampling.interpolation == Interpolation::Nearest) {
        return GetPixelColorWithOverflow(NearestCell(x), NearestCell(y));
    }

    const bool cubic = IsCubic(m_sampling.interpolation);
    const int reach = cubic ? 2 : 1;
    const auto outOfReach = [reach](float position, int size) {
        return CellOf(position) < -reach || CellOf(position) - reach >= size - 1;
    };
    const DibView& dib = m_pixels.Dib();
    if (outOfReach(x, dib.Width()) || outOfReach(y, dib.Height())) {
        if (!RepeatsImage(m_sampling.edge)) return m_sampling.background;
        x = static_cast<float>(OverflowCoordinate(x, dib.Width(), m_sampling.edge));
        y = static_cast<float>(OverflowCoordinate(y, dib.Height(), m_sampling.edge));
    }
    if (cubic) return Cubic(x, y);
    return IsFixedPointPosition(x, y) ? FixedPointBilinear(x, y) : Bilinear(x, y);
}

RgbQuad Sampler::Bilinear(float x, float y) const {
    const int64_t left = CellOf(x);
    const int64_t lower = CellOf(y);
    const float fractionX = x - static_cast<float>(left);
    const float fractionY = y - static_cast<float>(lower);
    const float both = fractionX * fractionY;

    Channels sum = ChannelsAt(left, lower) * (1 - fractionX - fractionY + both);
    sum += ChannelsAt(left + 1, lower) * (fractionX - both);
    sum += ChannelsAt(left, lower + 1) * (fractionY - both);
    sum += ChannelsAt(left + 1, lower + 1) * both;
    return ToColor(sum);
}

RgbQuad Sampler::Cubic(float x, float y) const {
    constexpr int kTaps = 4;
    const bool kernelA = m_sampling.interpolation == Interpolation::CubicA;
    const auto weightOf = [kernelA](int64_t cell, float position) {
        const float distance = static_cast<float>(cell) - position;
        return kernelA ? CubicKernelA(distance) : CubicKernelB(distance);
    };
    const int64_t left = CellOf(x) - 1;
    const int64_t lowest = CellOf(y) - 1;
    float columnWeights[kTaps];
    for (int i = 0; i < kTaps; ++i) {
        columnWeights[i] = weightOf(left + i, x);
    }

    Channels sum{};
    for (int64_t row = lowest; row < lowest + kTaps; ++row) {
        const float rowWeight = weightOf(row, y);
        for (int i = 0; i < kTaps; ++i) {
            sum += ChannelsAt(left + i, row) * columnWeights[i] * rowWeight;
        }
    }
    return ToColor(sum);
}

RgbQuad Sampler::GetAreaColorInterpolated(float x, float y, float boxWidth, float boxHeight) const {
    if (boxWidth <= 1 && boxHeight <= 1) return GetPixelColorInterpolated(x, y);
    const Coverage columns(x, boxWidth);
    const Coverage rows(y, boxHeight);
    const Channels sum = boxWidth > 1 && boxHeight > 1 ? SumCovered(columns, rows) : SumSampled(columns, rows);
    return ToColor(sum / (columns.Length() * rows.Length()));
}

// Every pixel counts with the area that the box covers of it.
Channels Sampler::SumCovered(const Coverage& columns, const Coverage& rows) const {
    const int64_t left = columns.First();
    const int64_t right = columns.Last();
    const int64_t lower = rows.First();
    const int64_t upper = rows.Last();
    const float leftShare = columns.Share(left);
    const float rightShare = columns.Share(right);
    const float lowerShare = rows.Share(lower);
    const float upperShare = rows.Share(upper);

    Channels sum = ChannelsAt(left, lower) * (leftShare * lowerShare);
    sum += ChannelsAt(right, lower) * (rightShare * lowerShare);
    sum += ChannelsAt(left, upper) * (leftShare * upperShare);
    sum += ChannelsAt(right, upper) * (rightShare * upperShare);
    for (int64_t x = left + 1; x < right; ++x) {
        sum += ChannelsAt(x, lower) * lowerShare;
        sum += ChannelsAt(x, upper) * upperShare;
    }
    for (int64_t y = lower + 1; y < upper; ++y) {
        sum += ChannelsAt(left, y) * leftShare;
        sum += ChannelsAt(right, y) * rightShare;
    }
    // Row by row, or single precision would lose pixels in a large box.
    for (int64_t y = lower + 1; y < upper; ++y) {
        Channels rowSum{};
        for (int64_t x = left + 1; x < right; ++x) {
            rowSum += ChannelsAt(x, y);
        }
        sum += rowSum;
    }
    return sum;
}

// For a box that is thinner than a pixel: each piece of it is interpolated at its middle.
Channels Sampler::SumSampled(const Coverage& columns, const Coverage& rows) const {
    Channels sum{};
    for (int64_t y = rows.First(); y <= rows.Last(); ++y) {
        for (int64_t x = columns.First(); x <= columns.Last(); ++x) {
            const RgbQuad color = GetPixelColorInterpolated(columns.Middle(x), rows.Middle(y));
            sum += ToChannels(color) * (columns.Share(x) * rows.Share(y));
        }
    }
    return sum;
}
