// Measures a page's tilt with a Hough transform: the upper edges of the dark strokes in the middle half of the page
// vote for the straight lines that they could lie on, and the angles of the strongest lines are averaged.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dib.h"

class CSkewDetector {
public:
    // For 1, 4, 8 and 24 bits. The DIB is not needed afterwards.
    explicit CSkewDetector(const DibView& dib);

    // In degrees from -45 to 44.8, positive when the content rises to the right; 0 without any stroke.
    double GetSkewAngle() const;

private:
    struct Line {
        uint32_t votes = 0;
        int64_t distance = 0;  // from the origin
        int angleIndex = 0;
    };
    class Ranking;

    void CountVotes(int angleIndex, std::vector<uint32_t>& votesByDistance) const;

    int m_width;
    int m_height;
    std::vector<POINT> m_edges;
};
