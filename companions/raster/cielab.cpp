#include "raster/cielab.h"

#include <algorithm>
#include <cmath>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

constexpr WhitePoint kD65{0.3127, 0.3290};

// From X, Y and Z to the responses of the eye's three kinds of cone, by which a colour seen under one white is matched
// to one seen under another (the Bradford transform), and back.
constexpr Matrix kToCones{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Matrix kFromCones{
    {{0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}}};

// From X, Y and Z under D65 to sRGB's linear red, green and blue.
constexpr Matrix kToLinearRgb{{{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}}};

// Steps of the linear light from 0 to 1 at which the sRGB curve is tabulated: near black one step is under a fifth of
// a level.
constexpr int kLinearSteps = 1 << 14;

Vector Times(const Matrix& matrix, const Vector& vector) {
    Vector result{};
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 3; ++column) {
            result[row] += matrix[row][column] * vector[column];
        }
    }
    return result;
}

Matrix Times(const Matrix& left, const Matrix& right) {
    Matrix result{};
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 3; ++column) {
            for (size_t k = 0; k < 3; ++k) {
                result[row][column] += left[row][k] * right[k][column];
            }
        }
    }
    return result;
}

Vector ToXyz(WhitePoint white) {
    return {white.x / white.y, 1, (1 - white.x - white.y) / white.y};
}

// From X, Y and Z under `white` to the same colour under D65.
Matrix AdaptToD65(WhitePoint white) {
    const Vector from = Times(kToCones, ToXyz(white));
    const Vector to = Times(kToCones, ToXyz(kD65));
    Matrix scale{};
    for (size_t cone = 0; cone < 3; ++cone) {
        scale[cone][cone] = to[cone] / from[cone];
    }
    return Times(kFromCones, Times(scale, kToCones));
}

// The inverse of L*a*b*'s cube root, with its straight part near black.
double FromCubeRoot(double value) {
    constexpr double kKnee = 6.0 / 29;
    return value > kKnee ? value * value * value : 3 * kKnee * kKnee * (value - 4.0 / 29);
}

uint8_t ToSrgb(double linear) {
    static const auto table = [] {
        std::array<uint8_t, kLinearSteps + 1> levels{};
        for (int step = 0; step <= kLinearSteps; ++step) {
            const double light = static_cast<double>(step) / kLinearSteps;
            const double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
            levels[step] = static_cast<uint8_t>(std::lround(encoded * 255));
        }
        return levels;
    }();
    return table[std::lround(std::clamp(linear, 0.0, 1.0) * kLinearSteps)];
}

}  // namespace

LabToSrgb::LabToSrgb(WhitePoint white) : m_white(ToXyz(white)), m_toRgb(Times(kToLinearRgb, AdaptToD65(white))) {}

RgbQuad LabToSrgb::operator()(uint8_t lightness, int8_t a, int8_t b) const {
    const double fy = (lightness * 100.0 / 255 + 16) / 116;
    const Vector xyz{m_white[0] * FromCubeRoot(fy + a / 500.0), m_white[1] * FromCubeRoot(fy),
                     m_white[2] * FromCubeRoot(fy - b / 200.0)};
    const Vector rgb = Times(m_toRgb, xyz);
    return {ToSrgb(rgb[2]), ToSrgb(rgb[1]), ToSrgb(rgb[0])};
}
