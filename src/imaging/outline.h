// The geometry of a rectangle of pixels that is turned about the centre of its first pixel, in single precision.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

struct PointF32 {
    float x;
    float y;
};

// Turns the x axis towards the y axis.
class Rotation {
public:
    explicit Rotation(double degrees)
        : m_cos(static_cast<float>(std::cos(Radians(degrees)))),
          m_sin(static_cast<float>(std::sin(Radians(degrees)))) {}

    PointF32 Apply(PointF32 p) const { return {p.x * m_cos - p.y * m_sin, p.x * m_sin + p.y * m_cos}; }
    PointF32 Undo(PointF32 p) const { return {p.x * m_cos + p.y * m_sin, p.y * m_cos - p.x * m_sin}; }

private:
    static double Radians(double degrees) { return std::numbers::pi / 2 * degrees / 90; }

    float m_cos;
    float m_sin;
};

class Outline {
public:
    Outline(int width, int height) {
        const float right = static_cast<float>(width) - 0.5f;
        const float top = static_cast<float>(height) - 0.5f;
        m_corners = {{{-0.5f, -0.5f}, {right, -0.5f}, {-0.5f, top}, {right, top}}};
    }

    Outline Turned(const Rotation& rotation) const {
        Outline turned = *this;
        for (PointF32& corner : turned.m_corners) {
            corner = rotation.Apply(corner);
        }
        return turned;
    }

    // The corner that lies opposite the first pixel.
    PointF32 FarCorner() const { return m_corners.back(); }

    // The upright box round the outline: two of its corners, and its size in whole pixels.
    PointF32 Min() const {
        return {std::ranges::min(m_corners, {}, &PointF32::x).x, std::ranges::min(m_corners, {}, &PointF32::y).y};
    }
    PointF32 Max() const {
        return {std::ranges::max(m_corners, {}, &PointF32::x).x, std::ranges::max(m_corners, {}, &PointF32::y).y};
    }
    PointF32 Size() const { return {std::floor(Max().x - Min().x + 0.5f), std::floor(Max().y - Min().y + 0.5f)}; }

private:
    std::array<PointF32, 4> m_corners;
};
