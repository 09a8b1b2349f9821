#pragma once

#include "imaging/color.h"

// Whole degrees (0 to 359) and whole percent.
struct Hsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

Hsl RGBtoHSL(RgbQuad color);

// The lightness may lie outside 0 to 100: the channels are clamped.
RgbQuad HSLtoRGB(const Hsl& color);
