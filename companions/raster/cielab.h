// CIE L*a*b* colours, as TIFF stores them in eight bits, shown on an sRGB display.
#pragma once

#include <array>

#include "imaging/color.h"

// A white point by its chromaticity.
struct WhitePoint {
    double x;
    double y;
};

// The white that a TIFF's L*a*b* is relative to when it names none.
inline constexpr WhitePoint kD50{0.3457, 0.3585};

class LabToSrgb {
public:
    // Colours relative to `white` are first adapted to the display's D65.
    explicit LabToSrgb(WhitePoint white);

    // `lightness` is L* scaled from 0 ... 100 to 0 ... 255; a* and b* are as they are.
    RgbQuad operator()(uint8_t lightness, int8_t a, int8_t b) const;

private:
    std::array<double, 3> m_white;                 // X, Y and Z of the white, Y being 1
    std::array<std::array<double, 3>, 3> m_toRgb;  // from X, Y, Z to linear red, green and blue
};
