#pragma once

#include <cmath>

#include "imaging/dib.h"

struct SizeInPoints {
    double width = 0;
    double height = 0;
};

// The size of an image on paper. Unless both resolutions come to a dot per inch, neither is believed.
inline SizeInPoints NaturalSize(const BITMAPINFOHEADER& image) {
    constexpr double kPointsPerInch = 72;
    constexpr double kMetersPerInch = 0.0254;
    double xDpi = std::round(image.biXPelsPerMeter * kMetersPerInch);
    double yDpi = std::round(image.biYPelsPerMeter * kMetersPerInch);
    if (xDpi < 1 || yDpi < 1) xDpi = yDpi = kDefaultDpi;
    return {image.biWidth * kPointsPerInch / xDpi, std::abs(image.biHeight) * kPointsPerInch / yDpi};
}
