// Every method is a record of "taps", which says where along one axis a target pixel comes from, and a function that
// blends the source pixels of a column's and a row's taps.
#include "imaging/scalers.h"

#include <cmath>
#include <vector>

#include "imaging/bands.h"
#include "imaging/pixels.h"

namespace {

// One direction of the scaling, across or up. The tap records work on one axis at a time, so the
// same code serves columns and rows. Both sizes must be at least 1: Scale divides by the target
// size, and Inside needs a lower bound that is not above its upper one.
struct Axis {
    int sourceSize;
    int targetSize;

    float Scale() const { return ScaleFactor(sourceSize, targetSize); }
    // The mapping has no half-pixel shift, so target position 0 falls exactly on source position
    // 0. From 4 pixels to 2 the scale is 2, and positions 0 and 1 map to 0 and 2.
    float SourcePosition(int targetPosition) const { return static_cast<float>(targetPosition) * Scale(); }
    // Clamps before it converts, so a position far outside the image still gives a valid index. As
    // nothing negative reaches the cast, its truncation is a rounding down.
    int Inside(double position) const { return static_cast<int>(std::clamp<double>(position, 0, sourceSize - 1)); }
};

template <class Taps>
struct Grid {
    std::vector<Taps> columns;
    std::vector<Taps> rows;
};

// A column's taps depend on x alone and a row's on y alone, so width + height records serve for
// width * height pixels. A Taps type needs a default constructor and a static At(axis, position).
template <class Taps>
Grid<Taps> GridOf(const DibView& source, const DibView& target) {
    const auto along = [](const Axis& axis) {
        std::vector<Taps> taps(axis.targetSize);
        for (int position = 0; position < axis.targetSize; ++position) {
            taps[position] = Taps::At(axis, position);
        }
        return taps;
    };
    return {along({source.Width(), target.Width()}), along({source.Height(), target.Height()})};
}

// The grid must hold a record for each column and each row of the target, as neither index is
// checked. Bands may run at the same time: they share the grid and the blend, which must therefore
// not change any state, and each writes only its own rows.
template <class Taps, class Blend>
void Scale(const DibView& source, const MutableDibView& target, const Grid<Taps>& grid, Blend blend) {
    const PixelReader pixels(source);
    const PixelWriter writer(target);
    ForEachBand(target.Height(), source.Bits().size() + target.Bits().size(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const Taps row = grid.rows[y];
            writer.WriteRow(y, [&](int x) { return blend(pixels, grid.columns[x], row); });
        }
    });
}

template <class Taps>
void Scale(const DibView& source, const MutableDibView& target) {
    Scale(source, target, GridOf<Taps>(source, target),
          [](const PixelReader& pixels, const Taps& column, const Taps& row) {
              return Taps::Blend(pixels, column, row);
          });
}

struct NearestTap {
    int cell;

    // Takes the pixel whose index is the position rounded down, not the closest whole number. From
    // 3 pixels to 2, target position 1 maps to 1.5 and reads pixel 1.
    static NearestTap At(const Axis& axis, int position) { return {axis.Inside(axis.SourcePosition(position))}; }

    static RgbQuad Blend(const PixelReader& pixels, NearestTap column, NearestTap row) {
        return pixels.At(column.cell, row.cell);
    }
};

struct BilinearTaps {
    int low;
    int high;
    float fraction;

    // At the far edge both taps become the last pixel, so the fraction no longer matters. From 2
    // pixels to 4, position 3 maps to 1.5: low is 1, high is clamped from 2 to 1. When shrinking
    // there are still only two taps: from 8 to 2 they are pixels 0 and 1, then 4 and 5, and the
    // others have no influence.
    static BilinearTaps At(const Axis& axis, int position) {
        const float exact = axis.SourcePosition(position);
        const int low = axis.Inside(exact);
        return {low, axis.Inside(low + 1.0), exact - static_cast<float>(low)};
    }

    static RgbQuad Blend(const PixelReader& pixels, const BilinearTaps& column, const BilinearTaps& row) {
        const uint8_t* low = pixels.Dib().Row(row.low);
        const uint8_t* high = pixels.Dib().Row(row.high);
        // Mixes the two rows within one column. The fraction is the share of the high tap, so 0.25
        // takes three quarters from the low row.
        const auto betweenRows = [&](int x) {
            return (1 - row.fraction) * pixels.ChannelsAt(low, x) + row.fraction * pixels.ChannelsAt(high, x);
        };
        return ToColor(betweenRows(column.low) * (1 - column.fraction) + betweenRows(column.high) * column.fraction);
    }
};

// The cubic B-spline as a sum of cubes that are cut off at zero: 2/3 at t = 0, 1/6 at 1 and -1,
// and 0 from 2 outwards. The usual fifth term, for t - 2, is left out, so the sum holds only up to
// t = 2 and the first test must stay.
float BSplineKernel(float t) {
    if (t > 2) return 0;
    const auto cube = [](float u) { return u > 0 ? u * u * u : 0; };
    return (cube(t + 2) - 4 * cube(t + 1) + 6 * cube(t) - 4 * cube(t - 1)) * 0.16666667f;
}

struct BSplineTaps {
    static constexpr int kCount = 4;
    int cells[kCount];
    // The kernel is symmetric but its rounding is not, and rows and columns approach it from opposite sides.
    float columnWeights[kCount];
    float rowWeights[kCount];

    static BSplineTaps At(const Axis& axis, int position) {
        // The four taps surround a point half a pixel lower. At position 0 that is -0.5, so base
        // is -1, the fraction 0.5 and the cells -2, -1, 0 and 1, clamped to 0, 0, 0 and 1. Their
        // weights are about 0.021, 0.479, 0.479 and 0.021. Clamped cells keep their weights, so
        // the total stays about 1 at the edges too.
        const float exact = axis.SourcePosition(position) - 0.5f;
        const float base = std::floor(exact);
        const float fraction = exact - base;
        BSplineTaps taps;
        for (int i = 0; i < kCount; ++i) {
            const auto offset = static_cast<float>(i - 1);
            taps.cells[i] = axis.Inside(double{base} + offset);
            taps.columnWeights[i] = BSplineKernel(fraction - offset);
            taps.rowWeights[i] = BSplineKernel(offset - fraction);
        }
        return taps;
    }

    static RgbQuad Blend(const PixelReader& pixels, const BSplineTaps& column, const BSplineTaps& row) {
        Channels sum{};
        for (int j = 0; j < kCount; ++j) {
            const uint8_t* line = pixels.Dib().Row(row.cells[j]);
            for (int i = 0; i < kCount; ++i) {
                sum += pixels.ChannelsAt(line, column.cells[i]) * (row.rowWeights[j] * column.columnWeights[i]);
            }
        }
        return ToColor(sum);
    }
};

// The sums need 64 bits because a box can span the whole image: at 255 a pixel, about 8.4 million
// pixels already exceed a signed 32-bit total.
struct ChannelSums {
    int64_t blue = 0;
    int64_t green = 0;
    int64_t red = 0;
    int64_t count = 0;
};

// The plain sum over columns left to right - 1 of rows first to end - 1.
ChannelSums SumOver(const PixelReader& pixels, int left, int right, int first, int end) {
    ChannelSums sums;
    for (int y = first; y < end; ++y) {
        const uint8_t* row = pixels.Dib().Row(y);
        for (int x = left; x < right; ++x) {
            const RgbQuad color = pixels.At(row, x);
            sums.blue += color.blue;
            sums.green += color.green;
            sums.red += color.red;
            ++sums.count;
        }
    }
    return sums;
}

// Divides by the weight actually added, so callers may pass shares that do not add up to 1. At
// least one pixel must have been added with a weight above zero before Rounded is called.
class WeightedMean {
public:
    void Add(const ChannelSums& sums, double weight) {
        // The factor goes into the sums and into the total weight alike, so it cancels out in
        // Rounded, apart from floating-point rounding.
        weight *= 255;
        m_blue += weight * static_cast<double>(sums.blue);
        m_green += weight * static_cast<double>(sums.green);
        m_red += weight * static_cast<double>(sums.red);
        m_weight += weight * static_cast<double>(sums.count);
    }

    void Add(RgbQuad color, double weight) { Add(ChannelSums{color.blue, color.green, color.red, 1}, weight); }

    RgbQuad Rounded() const {
        const auto mean = [this](double sum) { return ClampToByte(sum / m_weight + 0.5); };
        return {mean(m_blue), mean(m_green), mean(m_red)};
    }

private:
    double m_blue = 0;
    double m_green = 0;
    double m_red = 0;
    double m_weight = 0;
};

// A stretch of source pixels whose two ends count in part. When they are one pixel, it counts with both weights.
struct AreaTaps {
    int first;
    int last;
    double firstWeight;
    double lastWeight;

    // From 5 pixels to 2, position 0 covers 0 to 2.5: pixels 0 to 2 with end weights 1 and 0.5.
    // Position 1 covers 2.5 to 5: pixels 2 to 4 with 0.5 and 1. Multiplying before dividing keeps
    // ends that are whole numbers exact.
    static AreaTaps At(const Axis& axis, int position) {
        constexpr double kJustInside = 0.00001;
        const double from = static_cast<double>(axis.sourceSize) * position / axis.targetSize;
        const double to = static_cast<double>(axis.sourceSize) * (position + 1) / axis.targetSize;
        const int first = axis.Inside(from);
        // A stretch that ends at exactly 2 must stop at pixel 1 with weight 1, not at pixel 2 with
        // weight 0, hence the small step back. In extreme enlargements that step can exceed the
        // stretch itself, and the maximum keeps last from falling before first.
        const int last = std::max(first, axis.Inside(to - kJustInside));
        return {first, last, 1 - (from - first), to - last};
    }

    // Splits the box into four corners, four sides and the inside, so that each part has a single
    // weight. Where first and last are neighbours or the same pixel, the ranges between them are
    // empty and add nothing.
    static RgbQuad Blend(const PixelReader& pixels, const AreaTaps& column, const AreaTaps& row) {
        WeightedMean mean;
        mean.Add(pixels.At(column.first, row.first), column.firstWeight * row.firstWeight);
        mean.Add(pixels.At(column.last, row.first), column.lastWeight * row.firstWeight);
        mean.Add(pixels.At(column.first, row.last), column.firstWeight * row.lastWeight);
        mean.Add(pixels.At(column.last, row.last), column.lastWeight * row.lastWeight);

        const int innerLeft = column.first + 1;
        const int innerFirst = row.first + 1;
        mean.Add(SumOver(pixels, column.first, innerLeft, innerFirst, row.last), column.firstWeight);
        mean.Add(SumOver(pixels, column.last, column.last + 1, innerFirst, row.last), column.lastWeight);
        mean.Add(SumOver(pixels, innerLeft, column.last, row.first, innerFirst), row.firstWeight);
        mean.Add(SumOver(pixels, innerLeft, column.last, row.last, row.last + 1), row.lastWeight);
        mean.Add(SumOver(pixels, innerLeft, column.last, innerFirst, row.last), 1);
        return mean.Rounded();
    }
};

// Like AreaTaps, in thousandths.
struct BoxTaps {
    static constexpr int kWhole = 1000;
    int first;
    int last;
    int firstWeight;
    int lastWeight;

    // The boxes' ends are added up in single precision. Empty when that drifts by a whole pixel, which takes a side
    // of many thousands: the last boxes would then lie outside the image, or some of the image in none.
    static std::vector<BoxTaps> Along(const Axis& axis) {
        const int lastCell = axis.sourceSize - 1;
        std::vector<BoxTaps> boxes;
        boxes.reserve(axis.targetSize);
        BoxTaps next{0, 0, kWhole, 0};
        // The end is counted as the index of the last pixel covered, so a box of one pixel would
        // end at 0. From 5 pixels to 2 it moves to 1.5 and then to 4.
        float end = -1;
        for (int position = 0; position < axis.targetSize; ++position) {
            end += axis.Scale();
            const float split = std::ceil(end);
            // The part of the split pixel that lies past this box, in thousandths. An end of 1.5
            // splits pixel 2: this box gets 500 and the next one starts at pixel 2 with the other
            // 500. With an end on a whole number, the next box starts at the same pixel with
            // weight 0.
            const int beyond = static_cast<int>((split - end) * kWhole);
            BoxTaps& box = boxes.emplace_back(next);
            box.last = axis.Inside(split);
            // Rounding can carry the end slightly past the last pixel, where the split no longer
            // describes a real one. The last pixel then counts whole, unless it is also the first
            // of the box: firstWeight already covers it, and lastWeight stays 0.
            if (double{split} <= lastCell) {
                box.lastWeight = kWhole - beyond;
            } else if (box.last > box.first) {
                box.lastWeight = kWhole;
            }
            next = {box.last, 0, beyond, 0};
        }
        if (std::abs(double{end} - lastCell) >= 1) return {};
        return boxes;
    }

    // Reads three bytes a pixel, so the source must have 24 bits. The column's thousandths are
    // divided away in each row and the row's remain in the sums, so the divisor is the box's area
    // times 1000. From 5 by 5 to 2 by 2 that is 6250.
    static RgbQuad Blend(const DibView& source, const BoxTaps& column, const BoxTaps& row, int64_t divisor) {
        int64_t sums[3] = {};
        const auto addRow = [&](int y, int weight) {
            const uint8_t* first = source.Row(y) + size_t{3} * column.first;
            const uint8_t* last = source.Row(y) + size_t{3} * column.last;
            for (int channel = 0; channel < 3; ++channel) {
                int64_t inner = 0;
                for (const uint8_t* pixel = first + 3; pixel < last; pixel += 3) {
                    inner += pixel[channel];
                }
                // The product of two weights and a byte is at most 255 million, which fits an int.
                // Each end is divided on its own, so each rounds down separately.
                sums[channel] += weight * column.firstWeight * first[channel] / kWhole + weight * inner +
                                 weight * column.lastWeight * last[channel] / kWhole;
            }
        };
        addRow(row.first, row.firstWeight);
        for (int y = row.first + 1; y < row.last; ++y) {
            addRow(y, kWhole);
        }
        addRow(row.last, row.lastWeight);
        return {ClampToByte(sums[0] / divisor), ClampToByte(sums[1] / divisor), ClampToByte(sums[2] / divisor)};
    }
};

// Each target pixel is (the sum of a square of four + bias) / 4.
void HalveRow(const uint8_t* lower, const uint8_t* upper, uint8_t* target, int width, int16_t bias) {
    const __m128i zero = _mm_setzero_si128();
    const auto widened = [zero](const uint8_t* bytes) { return _mm_unpacklo_epi8(_mm_loadu_si64(bytes), zero); };

    // All but the last pixel may read two bytes and write one byte ahead.
    for (int x = 0; x < width - 1; ++x, lower += 6, upper += 6, target += 3) {
        const __m128i columns = _mm_add_epi16(widened(lower), widened(upper));
        // Six bytes are three 16-bit lanes, so the shift puts the right-hand pixel on top of the
        // left-hand one. Four bytes and the bias reach at most 1022, far from overflowing a lane.
        const __m128i square = _mm_add_epi16(columns, _mm_srli_si128(columns, 6));
        const __m128i mean = _mm_srli_epi16(_mm_add_epi16(square, _mm_set1_epi16(bias)), 2);
        // Stores four bytes, of which three are the pixel. The fourth is overwritten by the next
        // pixel, which is why the last one is left to the plain loop below. The width must be at
        // least 1, as that loop runs unconditionally.
        _mm_storeu_si32(target, _mm_packus_epi16(mean, mean));
    }
    for (int i = 0; i < 3; ++i) {
        target[i] = static_cast<uint8_t>((lower[i] + lower[i + 3] + upper[i] + upper[i + 3] + bias) / 4);
    }
}

enum class Rounding { Down, ToNearest };

// The most common of all reductions needs no weights. False, with nothing done, for any other.
bool TryHalving(const DibView& source, const MutableDibView& target, Rounding rounding) {
    // Doubled in 64 bits, as twice a large int could overflow.
    const auto isDouble = [](int size, int half) { return size == int64_t{2} * half; };
    if (source.IsIndexed() || target.IsIndexed()) return false;
    if (!isDouble(source.Width(), target.Width()) || !isDouble(source.Height(), target.Height())) return false;

    // For bytes 10, 11, 11 and 11 the sum is 43: without a bias the result is 10, with 2 added it
    // is 11.
    const int16_t bias = rounding == Rounding::ToNearest ? 2 : 0;
    ForEachBand(target.Height(), source.Bits().size(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            HalveRow(source.Row(2 * y), source.Row(2 * y + 1), target.Row(y), target.Width(), bias);
        }
    });
    return true;
}

}  // namespace

void ScaleNearest(const DibView& source, const MutableDibView& target) {
    Scale<NearestTap>(source, target);
}

void ScaleBilinear(const DibView& source, const MutableDibView& target) {
    Scale<BilinearTaps>(source, target);
}

void ScaleBSpline(const DibView& source, const MutableDibView& target) {
    Scale<BSplineTaps>(source, target);
}

void ScaleByAreaAverage(const DibView& source, const MutableDibView& target) {
    if (!TryHalving(source, target, Rounding::ToNearest)) Scale<AreaTaps>(source, target);
}

// Tries the cheapest way first. If either axis has no usable boxes, the area average takes over
// for the whole image, and its result is rounded to nearest instead of down.
void ShrinkByBoxes(const DibView& source, const MutableDibView& target) {
    if (TryHalving(source, target, Rounding::Down)) return;

    const Axis across{source.Width(), target.Width()};
    const Axis up{source.Height(), target.Height()};
    const Grid<BoxTaps> grid{BoxTaps::Along(across), BoxTaps::Along(up)};
    if (grid.columns.empty() || grid.rows.empty()) return ScaleByAreaAverage(source, target);

    // Goes with the weights in BoxTaps::Blend: a change to kWhole or to where that function
    // divides must be matched here. It is the same for the whole image, so it is worked out once
    // and handed to each blend.
    const auto divisor = static_cast<int64_t>(across.Scale() * BoxTaps::kWhole * up.Scale());
    Scale(source, target, grid, [divisor](const PixelReader& pixels, const BoxTaps& column, const BoxTaps& row) {
        return BoxTaps::Blend(pixels.Dib(), column, row, divisor);
    });
}
