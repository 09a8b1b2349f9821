#include "imaging/skew_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/bands.h"

namespace {

// At 45 degrees the rows of a strip this narrow blur by as many pixels, which is less than a line of text is high.
constexpr int kStripWidth = 16;
static_assert(kStripWidth <= UINT8_MAX, "a strip's count of a row fits a byte");

// The sharpness peak of lines of text across a page is about a third of a degree wide: the coarse steps cannot step
// over it, and the fine steps, a tenth of theirs, find its top.
constexpr double kLargestAngle = 45;
constexpr double kCoarseStep = 0.25;
constexpr int kCoarseCount = static_cast<int>(2 * kLargestAngle / kCoarseStep) + 1;
constexpr int kUprightIndex = kCoarseCount / 2;
constexpr int kFineStepsPerCoarse = 10;

// How many times the typical profile and the upright one the sharpest must reach to be believed. A page of text
// reaches the typical one at least four times over at any angle, and the upright one several times once it is turned
// by half a degree; photographs of round and oblong shapes stay below twice the typical one.
constexpr double kOverTypical = 3;
constexpr double kOverUpright = 1.15;

// Luma 0.587 G + 0.299 R + 0.114 B below 140, in whole numbers.
bool IsInk(RgbQuad color) {
    return 587 * color.green + 299 * color.red + 114 * color.blue < 140'000;
}

// Kept apart so that the compiler, knowing that the two do not overlap, adds many at once.
void AddCounts(const uint8_t* __restrict counts, int32_t* __restrict profile, int rows) {
    for (int y = 0; y < rows; ++y) {
        profile[y] += counts[y];
    }
}

double CoarseAngle(int index) {
    return -kLargestAngle + index * kCoarseStep;
}

}  // namespace

CSkewDetector::CSkewDetector(const DibView& dib) : m_height(dib.Height()) {
    const int width = dib.Width();
    for (int left = 0; left < width; left += kStripWidth) {
        m_stripMiddles.push_back(left + std::min(kStripWidth, width - left) / 2);
    }
    m_ink.resize(m_stripMiddles.size() * m_height);

    std::array<bool, kMaxPaletteSize> inkByIndex{};
    std::ranges::transform(dib.FullPalette(), inkByIndex.begin(), IsInk);
    const auto countRows = [&](int first, int end, auto isInkAt) {
        for (int y = first; y < end; ++y) {
            const uint8_t* row = dib.RowFromTop(y);
            uint8_t* counts = m_ink.data() + y;
            for (int left = 0; left < width; left += kStripWidth, counts += m_height) {
                const int right = std::min(left + kStripWidth, width);
                int count = 0;
                for (int x = left; x < right; ++x) {
                    count += isInkAt(row, x);
                }
                *counts = static_cast<uint8_t>(count);
            }
        }
    };
    ForEachBand(m_height, dib.Bits().size(), [&](int first, int end) {
        if (!dib.IsIndexed()) {
            return countRows(first, end, [](const uint8_t* row, int x) { return IsInk(ReadBgr(row, x)); });
        }
        const int bitCount = dib.BitCount();
        countRows(first, end, [&](const uint8_t* row, int x) { return inkByIndex[ReadIndex(row, x, bitCount)]; });
    });
    m_hasInk = std::ranges::any_of(m_ink, [](uint8_t count) { return count != 0; });
}

double CSkewDetector::GetSkewAngle() const {
    if (!m_hasInk) return 0;

    std::vector<double> coarse(kCoarseCount);
    ForEachBand(kCoarseCount, m_ink.size() * kCoarseCount, [&](int first, int end) {
        std::vector<int32_t> profile;
        for (int index = first; index < end; ++index) {
            coarse[index] = Sharpness(CoarseAngle(index), profile);
        }
    });
    const auto sharpestCoarse = std::ranges::max_element(coarse);
    const Trial sharpest =
        SharpestNear({CoarseAngle(static_cast<int>(sharpestCoarse - coarse.begin())), *sharpestCoarse});
    const double upright = coarse[kUprightIndex];
    const auto middle = coarse.begin() + kCoarseCount / 2;
    std::ranges::nth_element(coarse, middle);
    const double typical = *middle;

    const bool standsOut = sharpest.sharpness >= kOverTypical * typical && sharpest.sharpness >= kOverUpright * upright;
    return standsOut ? sharpest.degrees : 0;
}

CSkewDetector::Trial CSkewDetector::SharpestNear(Trial coarse) const {
    constexpr double kFineStep = kCoarseStep / kFineStepsPerCoarse;
    Trial sharpest = coarse;
    std::vector<int32_t> profile;
    for (int step = 1 - kFineStepsPerCoarse; step < kFineStepsPerCoarse; ++step) {
        const double degrees = coarse.degrees + step * kFineStep;
        if (step == 0 || std::abs(degrees) > kLargestAngle) continue;
        if (const double sharpness = Sharpness(degrees, profile); sharpness > sharpest.sharpness) {
            sharpest = {degrees, sharpness};
        }
    }
    return sharpest;
}

double CSkewDetector::Sharpness(double degrees, std::vector<int32_t>& profile) const {
    // A row y of a strip whose middle is at x lands in row y + x * slope of the profile: a line that rises to the
    // right, y = c - x * slope from the top, falls into row c whole.
    const double slope = std::tan(degrees * std::numbers::pi / 180);
    const auto shiftOf = [slope](int x) { return static_cast<int>(std::lround(x * slope)); };
    const int lowest = std::min(0, shiftOf(m_stripMiddles.back()));
    const int highest = std::max(0, shiftOf(m_stripMiddles.back()));
    // With an empty row at either end, so that the page's own edges count as steps at every angle.
    profile.assign(static_cast<size_t>(m_height) + highest - lowest + 2, 0);

    const uint8_t* counts = m_ink.data();
    for (const int middle : m_stripMiddles) {
        AddCounts(counts, profile.data() + (shiftOf(middle) - lowest + 1), m_height);
        counts += m_height;
    }

    double sum = 0;
    for (size_t row = 1; row < profile.size(); ++row) {
        const double step = profile[row] - profile[row - 1];
        sum += step * step;
    }
    return sum;
}
