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

UniquePoints ToPoints(const std::array<Corner, 4>& corners) {
    UniquePoints points(ptaCreate(4));
    for (const Corner corner : corners) {
        ptaAddPt(points.get(), static_cast<float>(corner.x), static_cast<float>(corner.y));
    }
    return points;
}

}  // namespace

UniquePix CorrectPerspective(PIX* image, const std::array<Corner, 4>& corners) {
    if (!IsConvex(corners)) throw RasterError("the corners make no convex quadrilateral");
    const auto [topLeft, topRight, bottomRight, bottomLeft] = corners;
    const int64_t width = std::max(Length(topLeft, topRight), Length(bottomLeft, bottomRight));
    const int64_t height = std::max(Length(topLeft, bottomLeft), Length(topRight, bottomRight));

    // Leptonica's result is as large as its source, so the source is padded and the result cut.
    const int64_t canvasWidth = std::max<int64_t>(width, pixGetWidth(image));
    const int64_t canvasHeight = std::max<int64_t>(height, pixGetHeight(image));
    CheckRasterSize(canvasWidth, canvasHeight, 32);
    const UniquePix canvas = Own(pixAddBlackOrWhiteBorder(image, 0, canvasWidth - pixGetWidth(image), 0,
                                                          canvasHeight - pixGetHeight(image), L_GET_WHITE_VAL));

    const auto right = static_cast<double>(width);
    const auto bottom = static_cast<double>(height);
    const UniquePoints rectangle = ToPoints({{{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}});
    const UniquePix warped =
        Own(pixProjectivePta(canvas.get(), rectangle.get(), ToPoints(corners).get(), L_BRING_IN_WHITE));
    return Own(pixRemoveBorderGeneral(warped.get(), 0, canvasWidth - width, 0, canvasHeight - height));
}
