/*
 * Gives the colour of an image at positions between its pixels, whose centres lie on whole
 * numbers, so that pixel 0 reaches from -0.5 to 0.5. A single position is answered by the nearest
 * pixel, by two by two or by four by four neighbours; a box larger than a pixel is averaged
 * instead. Bilinear work takes a fixed-point path, four positions at a time in a run, where the
 * constructor's limits allow it, and floating point elsewhere. Neighbours beyond the border are
 * resolved one by one through the edge method, which yields either a repeated pixel or the
 * background.
 */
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
    // For a size of 10, Wrap takes -3 to 7 and 12 to 2.
    if (edge == EdgeMethod::Wrap) return rest < 0 ? rest + size : rest;
    // What is left is Mirror: for a size of 10, -3 becomes 3, 10 becomes 9 and 12 becomes 7.
    if (position < 0) return -rest;
    return position >= size ? size - (rest + 1) : position;
}

// The pixel at or before a position; for negative whole numbers, the one before.
int64_t CellOf(float position) {
    // 2.7 gives 2, -0.3 gives -1 and -2 gives -3. In the last case the fraction is 1, so the whole
    // weight falls on the right-hand neighbour, which is pixel -2 as it should be.
    return static_cast<int64_t>(position) - (position < 0);
}

int64_t NearestCell(float position) {
    return static_cast<int64_t>(position + 0.5f);
}

// The kernels give the weights of four neighbouring pixels at once, from their distances, which are not negative.
using Weights = __m128;

// The polynomials of CubicKernelB with kA = -1. The weight is 1 at distance 0 and 0 at distances 1
// and 2, so a position on a pixel returns that pixel. Midway between two pixels the four weights
// are -0.125, 0.625, 0.625 and -0.125, which add up to 1.
Weights CubicKernelA(Weights t) {
    const Weights square = t * t;
    const Weights inner = 1 - 2 * square + square * t;
    const Weights outer = 4 - 8 * t + 5 * square - square * t;
    return t < 1 ? inner : t < 2 ? outer : Weights{};
}

// Midway between two pixels the weights are -0.0625, 0.5625, 0.5625 and -0.0625. As some weights
// are negative, a sum can leave 0 ... 255 and relies on the clamping in ToColor.
Weights CubicKernelB(Weights t) {
    constexpr float kA = -0.5f;
    const Weights square = t * t;
    const Weights cube = square * t;
    const Weights inner = (kA + 2) * cube - (kA + 3) * square + 1;
    const Weights outer = kA * cube - 5 * kA * square + 8 * kA * t - 4 * kA;
    // The choice is made for each lane separately, after both polynomials were computed for all
    // four.
    return t < 1 ? inner : t < 2 ? outer : Weights{};
}

Weights CubicWeights(Interpolation interpolation, int64_t firstCell, float position) {
    // For position 5.25 the first cell is 4, and the distances are 1.25, 0.25, 0.75 and 1.75.
    const Weights offsets = static_cast<float>(firstCell) + Weights{0, 1, 2, 3} - position;
    const Weights distances = _mm_max_ps(offsets, -offsets);
    return interpolation == Interpolation::CubicA ? CubicKernelA(distances) : CubicKernelB(distances);
}

// Calls add(channels, i, j) for each pixel (left + i, lowest + j) of a square, row by row.
template <int kSide, class Add>
void VisitSquare(const Sampler& sampler, const PixelReader& pixels, int64_t left, int64_t lowest, Add add) {
    const auto visit = [add](auto channelsAt) {
#pragma GCC unroll 16
        for (int tap = 0; tap < kSide * kSide; ++tap) {
            add(channelsAt(tap % kSide, tap / kSide), tap % kSide, tap / kSide);
        }
    };
    // If two opposite corners are inside, so is the whole square, and its pixels can be read
    // without a check for each. Otherwise every pixel is fetched through the edge method, even
    // those that are inside.
    if (pixels.Contains(left, lowest) && pixels.Contains(left + kSide - 1, lowest + kSide - 1)) {
        const uint8_t* row = pixels.Dib().Row(static_cast<int>(lowest));
        visit([&](int i, int j) {
            return pixels.ChannelsAt(row + j * pixels.Dib().Stride(), static_cast<int>(left) + i);
        });
    } else {
        visit([&](int i, int j) { return ToChannels(sampler.GetPixelColorWithOverflow(left + i, lowest + j)); });
    }
}

// Four positions in a DIB of 24 bits, each with all four of its neighbours inside. The weights are in 256ths.
class FixedPointBilinear {
public:
    // A position times 256 has to fit in an int.
    static constexpr int kMaxPosition = std::numeric_limits<int>::max() / 256;

    FixedPointBilinear(__m128 x, __m128 y) {
        const auto fixedX = __builtin_convertvector(x * 256, Ints);
        const auto fixedY = __builtin_convertvector(y * 256, Ints);
        m_byteInRow = 3 * (fixedX >> 8);
        m_row = fixedY >> 8;

        const Ints fractionX = fixedX & 0xFF;
        const Ints fractionY = fixedY & 0xFF;
        // Only one product is rounded; the other weights follow by subtraction, so the four add up
        // to exactly 256 and an area of one colour keeps it. Fractions of 64 and 128 give upper
        // right 32, upper left 96, lower right 32 and lower left 96.
        const Ints upperRight = fractionX * fractionY >> 8;
        const Ints upperLeft = fractionY - upperRight;
        const Ints lowerRight = fractionX - upperRight;
        const Ints lowerLeft = 256 - fractionX - upperLeft;
        m_leftWeights = std::bit_cast<__m128i>(upperLeft << 16 | lowerLeft);
        m_rightWeights = std::bit_cast<__m128i>(upperRight << 16 | lowerRight);
    }

    // The channels at one of the positions, in 32-bit lanes. The fourth lane is of no use.
    template <int kLane>
    __m128i Blend(const DibView& dib) const {
        // Two pixels are six bytes. The upper load starts two bytes early, so that neither can leave the block.
        const uint8_t* corner = dib.Row(m_row[kLane]) + m_byteInRow[kLane];
        // Eight bytes are loaded for the six that are needed. The other two may belong to the next
        // row, which exists because the upper neighbours lie in it.
        const __m128i lower = _mm_loadu_si64(corner);
        const __m128i upper = _mm_srli_epi64(_mm_loadu_si64(corner + dib.Stride() - 2), 16);
        // Lower and upper bytes now alternate: blue, green and red of the left pixels in the first
        // six bytes, the right pixels from byte 6 on. Each pair meets its two weights in one
        // multiply-add.
        const __m128i pairs = _mm_unpacklo_epi8(lower, upper);

        const auto weigh = [](__m128i column, __m128i weights) {
            const __m128i own = _mm_shuffle_epi32(weights, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
            return _mm_madd_epi16(_mm_unpacklo_epi8(column, _mm_setzero_si128()), own);
        };
        const __m128i sum = _mm_add_epi32(weigh(pairs, m_leftWeights), weigh(_mm_srli_si128(pairs, 6), m_rightWeights));
        // Takes the 256ths off again, rounding down. With the weights 96, 96, 32 and 32, left
        // pixels of 100 and right pixels of 200 give 32000 / 256 = 125.
        return _mm_srli_epi32(sum, 8);
    }

    void BlendAll(const DibView& dib, RgbQuad* colors) const {
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(Blend<0>(dib), Blend<1>(dib)),
                                               _mm_packs_epi32(Blend<2>(dib), Blend<3>(dib)));
        // The fourth byte of each colour was blended from bytes that do not belong together, so it
        // is cleared.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colors), _mm_and_si128(bytes, _mm_set1_epi32(0x00FFFFFF)));
    }

private:
    using Ints = int32_t __attribute__((vector_size(16)));

    Ints m_byteInRow;
    Ints m_row;
    __m128i m_leftWeights;  // for each position the lower pixel's weight, then the upper's, in 16 bits
    __m128i m_rightWeights;
};

}  // namespace

// One side of a box, and how it lies over the pixels.
class Sampler::Coverage {
public:
    // A centre of 2 and a size of 3 cover 0.5 to 3.5. First is then pixel 1 and Last pixel 4,
    // which the box merely touches and whose share is 0.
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
    // Whatever is neither nearest nor cubic is treated as bilinear, including numbers without a
    // name.
    const bool bilinear = sampling.interpolation != Interpolation::Nearest && !IsCubic(sampling.interpolation);
    if (!bilinear || dib.IsIndexed()) return;

    // The limits are exclusive, as a position also needs the neighbour after it: with a width of
    // 10, x must stay below 9. A width of 1 leaves no position that qualifies.
    m_fixedPointEndX = static_cast<float>(std::min(dib.Width() - 1, FixedPointBilinear::kMaxPosition));
    m_fixedPointEndY = static_cast<float>(std::min(dib.Height() - 1, FixedPointBilinear::kMaxPosition));
}

RgbQuad Sampler::Outside(int64_t x, int64_t y) const {
    if (!RepeatsImage(m_sampling.edge)) return m_sampling.background;
    const auto inside = [this](int64_t position, int size) {
        // The coordinate comes back within 0 ... size - 1, as At does no check of its own. Whole
        // numbers of this size pass through double unchanged.
        return static_cast<int>(OverflowCoordinate(static_cast<double>(position), size, m_sampling.edge));
    };
    return m_pixels.At(inside(x, m_pixels.Dib().Width()), inside(y, m_pixels.Dib().Height()));
}

bool Sampler::AreFixedPointPositions(__m128 x, __m128 y) const {
    constexpr int kAllFour = 0b1111;
    // Each comparison sets a lane to all ones or all zeros, and the mask collects the lanes' top
    // bits. One position out of range makes the answer false for all four.
    const auto inside = (x >= 0) & (x < m_fixedPointEndX) & (y >= 0) & (y < m_fixedPointEndY);
    return _mm_movemask_ps(std::bit_cast<__m128>(inside)) == kAllFour;
}

[[gnu::flatten]] void Sampler::GetPixelColorsInterpolated(const float* x, const float* y, int count,
                                                          RgbQuad* colors) const {
    const DibView dib = m_pixels.Dib();  // a copy, which the compiler can keep in registers
    for (int i = 0; i < count; i += 4) {
        const int end = std::min(i + 4, count);
        // The count is tested before the loads, which would otherwise read past the arrays. Of 10
        // positions, 0 to 7 may go in fours, while 8 and 9 go singly.
        if (end == i + 4 && AreFixedPointPositions(_mm_loadu_ps(x + i), _mm_loadu_ps(y + i))) {
            FixedPointBilinear(_mm_loadu_ps(x + i), _mm_loadu_ps(y + i)).BlendAll(dib, colors + i);
            continue;
        }
        for (int k = i; k < end; ++k) {
            colors[k] = GetPixelColorInterpolated(x[k], y[k]);
        }
    }
}

RgbQuad Sampler::GetPixelColorInterpolated(float x, float y) const {
    if (m_sampling.interpolation == Interpolation::Nearest) {
        return GetPixelColorWithOverflow(NearestCell(x), NearestCell(y));
    }

    const bool cubic = IsCubic(m_sampling.interpolation);
    // The number of cells by which a position may lie outside and still touch the image. For a
    // width of 10, bilinear at 9.4 blends pixel 9 with the one beyond it, so it is left alone
    // here; at 10.2 no neighbour is inside, and the position as a whole becomes background or is
    // brought back.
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
    if (!AreFixedPointPositions(_mm_set1_ps(x), _mm_set1_ps(y))) return Bilinear(x, y);
    // The position fills all four lanes and one is used. A lone position thus gets the same
    // arithmetic as a group, and its colour does not depend on how a run was divided.
    return ToColor(FixedPointBilinear(_mm_set1_ps(x), _mm_set1_ps(y)).Blend<0>(dib));
}

[[gnu::flatten]] RgbQuad Sampler::Bilinear(float x, float y) const {
    const int64_t left = CellOf(x);
    const int64_t lower = CellOf(y);
    const float fractionX = x - static_cast<float>(left);
    const float fractionY = y - static_cast<float>(lower);
    const float both = fractionX * fractionY;
    // The products of the two fractions and their complements, multiplied out. Fractions 0.25 and
    // 0.5 give 0.375 and 0.125 in both rows.
    const float weights[2][2] = {{1 - fractionX - fractionY + both, fractionX - both}, {fractionY - both, both}};

    Channels sum{};
    VisitSquare<2>(*this, m_pixels, left, lower, [&](Channels pixel, int i, int j) { sum += pixel * weights[j][i]; });
    return ToColor(sum);
}

[[gnu::flatten]] RgbQuad Sampler::Cubic(float x, float y) const {
    // One cell before the position's own, so that two columns lie on either side of it.
    const int64_t left = CellOf(x) - 1;
    const int64_t lowest = CellOf(y) - 1;
    const Weights columns = CubicWeights(m_sampling.interpolation, left, x);
    const Weights rows = CubicWeights(m_sampling.interpolation, lowest, y);

    Channels sum{};
    VisitSquare<4>(*this, m_pixels, left, lowest,
                   [&](Channels pixel, int i, int j) { sum += pixel * columns[i] * rows[j]; });
    return ToColor(sum);
}

RgbQuad Sampler::GetAreaColorInterpolated(float x, float y, float boxWidth, float boxHeight) const {
    if (boxWidth <= 1 && boxHeight <= 1) return GetPixelColorInterpolated(x, y);
    const Coverage columns(x, boxWidth);
    const Coverage rows(y, boxHeight);
    // SumCovered treats the first and last cells as separate, which needs sides longer than a
    // pixel. If only one side is that long, SumSampled takes over.
    const Channels sum = boxWidth > 1 && boxHeight > 1 ? SumCovered(columns, rows) : SumSampled(columns, rows);
    // The shares along a side add up to its length, so dividing by the area gives the mean.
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

    // The four corners count with a product of two shares, the edges with one share, and the
    // inside fully. A side from 0.25 to 3 has shares 0.25, 1, 1 and 0.5, together its length of
    // 2.75.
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
            // A side of 0.5 centred on 2.5 falls into two pieces, in pixels 2 and 3, with middles
            // 2.375 and 2.625 and a share of 0.25 each. A piece with share 0 is still looked up,
            // but adds nothing.
            const RgbQuad color = GetPixelColorInterpolated(columns.Middle(x), rows.Middle(y));
            sum += ToChannels(color) * (columns.Share(x) * rows.Share(y));
        }
    }
    return sum;
}
