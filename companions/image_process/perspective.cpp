#include <algorithm>
#include <cmath>

#include "operations.h"

namespace {

using UniquePoints = UniqueLeptonica<PTA, ptaDestroy>;

// All four corners turn the same way.
bool IsConvex(const std::array<Corner, 4>& corners) {
    int turns = 0;
    for (size_t index = 0; index < corners.size(); ++index) {
        const Corner a = corners[index];
        const Corner b = corners[(index + 1) % 4];
        const Corner c = corners[(index + 2) % 4];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        turns += (cross > 0) - (cross < 0);
    }
    return std::abs(turns) == 4;
}

int64_t Length(Corner a, Corner b) {
    return std::llround(std::hypot(b.x - a.x, b.y - a.y));
}

UniquePoints ToPoints(const std::array<Corner, 4>& corners, int shift) {
    UniquePoints points(ptaCreate(4));
    for (const Corner corner : corners) {
        ptaAddPt(points.get(), static_cast<float>(corner.x + shift), static_cast<float>(corner.y + shift));
    }
    return points;
}

// Leptonica's result is as large as its source, and its interpolation takes the first row for the last. So the image
// goes on a canvas with room for the result, in a frame: its own edge once more, against rounding, and then white.
constexpr int kFrameWidth = 2;

UniquePix MakeCanvas(PIX* image, int64_t resultWidth, int64_t resultHeight) {
    const int64_t extraWidth = std::max<int64_t>(resultWidth - pixGetWidth(image), 0);
    const int64_t extraHeight = std::max<int64_t>(resultHeight - pixGetHeight(image), 0);
    CheckRasterSize(pixGetWidth(image) + extraWidth, pixGetHeight(image) + extraHeight, 32);
    const UniquePix edged = Own(pixAddContinuedBorder(image, 1, 1, 1, 1));
    return Own(pixAddBlackOrWhiteBorder(edged.get(), 1, 1 + extraWidth, 1, 1 + extraHeight, L_GET_WHITE_VAL));
}

}  // namespace

UniquePix CorrectPerspective(PIX* image, const std::array<Corner, 4>& corners) {
    if (!IsConvex(corners)) throw RasterError("the corners make no convex quadrilateral");
    const auto [topLeft, topRight, bottomRight, bottomLeft] = corners;
    const int64_t width = std::max(Length(topLeft, topRight), Length(bottomLeft, bottomRight));
    const int64_t height = std::max(Length(topLeft, bottomLeft), Length(topRight, bottomRight));

    const UniquePix canvas = MakeCanvas(image, width, height);
    const auto right = static_cast<double>(width);
    const auto bottom = static_cast<double>(height);
    const UniquePoints from = ToPoints(corners, kFrameWidth);
    const UniquePoints to = ToPoints({{{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}}, 0);
    const UniquePix warped = Own(pixProjectivePta(canvas.get(), to.get(), from.get(), L_BRING_IN_WHITE));
    return Own(pixRemoveBorderGeneral(warped.get(), 0, pixGetWidth(warped.get()) - width, 0,
                                      pixGetHeight(warped.get()) - height));
}
