// Measures a page's tilt from projection profiles. The page is cut into narrow upright strips, and each strip counts
// its ink in every row. For a trial angle the strips are slid up or down by that slope and their counts added: where
// the angle follows the lines of text, the ink gathers into sharp peaks and the profile is at its sharpest. A page
// whose sharpest profile does not stand out, from the typical one and from the upright one, is not tilted: a photo
// or a sheet of dust has no lines to follow, and an upright page has its sharpest profile at 0 already.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dib.h"

class CSkewDetector {
public:
    // For 1, 4, 8 and 24 bits. The DIB is not needed afterwards.
    explicit CSkewDetector(const DibView& dib);

    // In degrees from -45 to 45, positive when the content rises to the right; 0 when nothing stands out.
    double GetSkewAngle() const;

private:
    struct Trial {
        double degrees;
        double sharpness;
    };

    // The sharpest angle between the coarse trial and its neighbours.
    Trial SharpestNear(Trial coarse) const;
    // The sum of the squared steps between neighbouring rows of the profile at this angle. `profile` is scratch.
    double Sharpness(double degrees, std::vector<int32_t>& profile) const;

    int m_height;
    std::vector<int> m_stripMiddles;  // in pixels from the left
    std::vector<uint8_t> m_ink;       // strip by strip, the ink pixels of each row counted from the top
    bool m_hasInk = false;
};
