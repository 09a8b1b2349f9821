/*
 * Converts a colour to hue, saturation and lightness and back, without any state. The way there
 * cuts down to whole degrees and percents, so a round trip comes back near the colour but not
 * always to it.
 */
#include "imaging/hsl.h"

#include <algorithm>

#include "imaging/pixels.h"

namespace {

// For values that are not negative, where truncating is flooring.
double WholePercent(double value) {
    return std::min(static_cast<int>(value), 100);
}

double HueOf(RgbQuad color, int largest, int spread) {
    double hue = 0;
    if (color.red == largest) {
        // The spread must not be 0, and RGBtoHSL returns before this for greys. Red 255, green 0
        // and blue 128 give about -30.1, which wraps to 329.9 and is cut to 329.
        hue = 60.0 * (color.green - color.blue) / spread;
    } else if (color.green == largest) {
        hue = 120 + 60.0 * (color.blue - color.red) / spread;
    } else {
        hue = 240 + 60.0 * (color.red - color.green) / spread;
    }
    return static_cast<int>(hue < 0 ? hue + 360 : hue);
}

}  // namespace

Hsl RGBtoHSL(RgbQuad color) {
    const auto [smallest, largest] = std::minmax({color.red, color.green, color.blue});
    const double middle = (largest + smallest) / 2.0;
    const double lightness = WholePercent(middle / 2.55);
    // Greys have no hue, and both divisions that follow could be by zero for them.
    if (largest == smallest) return {0, 0, lightness};

    const double high = largest / 255.0;
    const double low = smallest / 255.0;
    // Red 200, green 100 and blue 40 have the middle 120, so the saturation is 160 / 240, cut to
    // 66 percent; the hue is 22.5, cut to 22, and the lightness 47.
    const double saturation = (high - low) / (middle <= 127 ? high + low : 2 - high - low);
    return {HueOf(color, largest, largest - smallest), WholePercent(saturation * 100), lightness};
}

RgbQuad HSLtoRGB(const Hsl& color) {
    const double lightness = color.lightness / 100;
    // This is how far the strongest and the weakest channel lie from the lightness. Hue 22,
    // saturation 66 and lightness 47 give 0.47 +/- 0.31 and so about 199, 99 and 41. A lightness
    // above 100 puts both ends at 1 or more, hence white, and one below 0 gives black.
    const double reach = color.saturation / 100 * (lightness >= 0.5 ? 1 - lightness : lightness);
    const double high = lightness + reach;
    const double low = lightness - reach;
    const auto between = [&](double degrees) { return low + (high - low) * degrees / 60; };
    const auto rgb = [](double red, double green, double blue) {
        return RgbQuad{ClampToByte(blue * 255), ClampToByte(green * 255), ClampToByte(red * 255)};
    };

    const double hue = color.hue;
    // In each sector of 60 degrees one channel is highest, one lowest and the third rises or falls
    // between them. Neighbouring sectors agree on their border, so it does not matter which of
    // them takes it.
    if (hue <= 60) return rgb(high, between(hue), low);
    if (hue <= 120) return rgb(between(120 - hue), high, low);
    if (hue <= 180) return rgb(low, high, between(hue - 120));
    if (hue <= 240) return rgb(low, between(240 - hue), high);
    if (hue <= 300) return rgb(between(hue - 240), low, high);
    return rgb(high, low, between(360 - hue));
}
