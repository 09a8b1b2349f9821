#include "imaging/skew_detector.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

#include "imaging/bands.h"
#include "imaging/pixels.h"

namespace {

constexpr double kFirstAngle = -45;
constexpr double kAngleStep = 0.2;
constexpr int kAngleCount = 450;
constexpr int kLinesAveraged = 20;
constexpr double kInkLuma = 140;
constexpr double kPi = 3.14159265354;  // not quite, but the reported angles rest on this value

bool IsInk(RgbQuad color) {
    return 0.587 * color.green + 0.299 * color.red + 0.114 * color.blue < kInkLuma;
}

double AngleOf(int angleIndex) {
    return angleIndex * kAngleStep + kFirstAngle;
}

}  // namespace

// The strongest lines offered so far, whatever the order in which they came.
class CSkewDetector::Ranking {
public:
    void Offer(const Line& line) {
        if (!Outranks(line, m_lines.back())) return;
        const auto place = std::upper_bound(m_lines.begin(), m_lines.end(), line, Outranks);
        std::shift_right(place, m_lines.end(), 1);
        *place = line;
    }

    const std::array<Line, kLinesAveraged>& Lines() const { return m_lines; }

private:
    static bool Outranks(const Line& a, const Line& b) {
        return std::tie(b.votes, a.distance, a.angleIndex) < std::tie(a.votes, b.distance, b.angleIndex);
    }

    std::array<Line, kLinesAveraged> m_lines{};
};

CSkewDetector::CSkewDetector(const DibView& dib) : m_width(dib.Width()), m_height(dib.Height()) {
    const PixelReader pixels(dib);
    const auto lastRow = static_cast<int>(int64_t{3} * m_height / 4);
    for (int y = m_height / 4; y <= lastRow; ++y) {
        const uint8_t* row = dib.Row(y);
        for (int x = 1; x < m_width - 1; ++x) {
            if (IsInk(pixels.At(row, x)) && !IsInk(pixels.GetPixelColor(x, y + 1))) m_edges.push_back({x, y});
        }
    }
}

double CSkewDetector::GetSkewAngle() const {
    if (m_edges.empty()) return 0;

    Ranking strongest;
    std::mutex strongestMutex;
    ForEachBand(kAngleCount, m_edges.size() * kAngleCount, [&](int first, int end) {
        std::vector<uint32_t> votes;
        for (int angleIndex = first; angleIndex < end; ++angleIndex) {
            CountVotes(angleIndex, votes);
            const std::scoped_lock lock(strongestMutex);
            for (int64_t distance = 0; distance < std::ssize(votes); ++distance) {
                strongest.Offer({votes[distance], distance, angleIndex});
            }
        }
    });

    double sum = 0;
    for (const Line& line : strongest.Lines()) {
        sum += AngleOf(line.angleIndex);
    }
    const double mean = sum / kLinesAveraged;
    return mean == kFirstAngle ? 0 : mean;
}

void CSkewDetector::CountVotes(int angleIndex, std::vector<uint32_t>& votesByDistance) const {
    const double radians = AngleOf(angleIndex) * kPi / 180;
    const double cos = std::cos(radians);
    const double sin = std::sin(radians);

    // Adding the width makes every distance positive.
    votesByDistance.assign(size_t{2} * m_width + m_height, 0);
    for (const POINT& edge : m_edges) {
        ++votesByDistance[static_cast<int64_t>(edge.y * cos - edge.x * sin + m_width)];
    }
}
