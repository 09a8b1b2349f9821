// CImage: the rotation by any angle.
#include <cmath>

#include "imaging/image.h"
#include "imaging/outline.h"
#include "imaging/sampler.h"

namespace {

// The multiple of 90 degrees that takes the far corner to within a quarter of a pixel of the same place, if one does.
std::optional<int> NearRightAngle(const Outline& upright, const Outline& turned) {
    constexpr float kTolerance = 0.25f;
    const PointF32 actual = turned.FarCorner();
    PointF32 exact = upright.FarCorner();
    for (int degrees = 0; degrees < 360; degrees += 90) {
        if (std::hypot(actual.x - exact.x, actual.y - exact.y) < kTolerance) return degrees;
        exact = {exact.y, -exact.x};
    }
    return {};
}

// Where the pixels of the turned picture come from.
struct InverseMap {
    Rotation rotation;
    PointF32 start;  // the first pixel's position, relative to the pivot
    PointF32 pivot;

    PointF32 operator()(int x, int y) const {
        const PointF32 origin = rotation.Undo({start.x + static_cast<float>(x), start.y + static_cast<float>(y)});
        return {origin.x + pivot.x, origin.y + pivot.y};
    }
};

// In three short loops, each of which works on several pixels at once.
void RotateRow(const Sampler& source, InverseMap originOf, const PixelWriter& target, int y, int width) {
    constexpr int kRun = 256;
    float originX[kRun];
    float originY[kRun];
    RgbQuad colors[kRun];
    for (int left = 0, count = 0; left < width; left += count) {
        count = std::min(kRun, width - left);
#pragma omp simd
        for (int i = 0; i < count; ++i) {
            originX[i] = originOf(left + i, y).x;
            originY[i] = originOf(left + i, y).y;
        }
        source.GetPixelColorsInterpolated(originX, originY, count, colors);
        target.WriteRun(y, left, left + count, [&](int x) { return colors[x - left]; });
    }
}

}  // namespace

bool CImage::Rotate(float angle, const Sampling& sampling, bool keepSize) {
    if (!BeginPixelWork()) return false;
    if (!std::isfinite(angle)) return Fail(ImageError::BadArgument);
    if (std::fmod(angle, 90.0f) == 0) return RotateMultipleOf90(angle);

    const Rotation rotation(-angle);
    const Outline upright(GetWidth(), GetHeight());
    const Outline frame = keepSize ? upright : upright.Turned(rotation);
    if (!keepSize) {
        if (const auto rightAngle = NearRightAngle(upright, frame)) return RotateMultipleOf90(*rightAngle);
    }

    // A picture that keeps its size turns about its centre, any other about its first pixel.
    const PointF32 size = frame.Size();
    const PointF32 pivot = keepSize ? PointF32{0.5f * size.x, 0.5f * size.y} : PointF32{0, 0};
    const PointF32 start{(frame.Max().x + frame.Min().x - (size.x - 1)) / 2 - pivot.x,
                         (frame.Max().y + frame.Min().y - (size.y - 1)) / 2 - pivot.y};

    const Sampler source(m_dib, sampling);
    const int width = SaturateToInt(size.x);
    return Recolor(NewLike(width, SaturateToInt(size.y), GetBitCount()), [&](const PixelWriter& target, int y) {
        RotateRow(source, {rotation, start, pivot}, target, y, width);
    });
}
