#include <algorithm>

#include "operations.h"

namespace {

// How far a grey level must be from the paper's to be ink: more than noise and show-through, less than pencil.
constexpr int kInkContrast = 48;
constexpr int kMarginPercent = 5;
constexpr int kConnectivity = 8;

// One bit, set where the page is clearly darker or lighter than most of it.
UniquePix FindInk(PIX* gray) {
    l_uint32 paper = 0;
    if (pixGetRankValue(gray, 1, 0.5f, &paper)) throw RasterError("cannot make a histogram");
    const int lowest = std::max(static_cast<int>(paper) - kInkContrast, 0);
    const int highest = std::min(static_cast<int>(paper) + kInkContrast, 255);
    return Own(pixGenerateMaskByBand(gray, lowest, highest, /*inband=*/FALSE, /*usecmap=*/FALSE));
}

UniquePix SelectByHeight(PIX* ink, int relation, uint32_t height) {
    const auto bounded = static_cast<int>(std::min<uint32_t>(height, INT_MAX));
    return Own(pixSelectBySize(ink, 0, bounded, kConnectivity, L_SELECT_HEIGHT, relation, nullptr));
}

bool IsEmpty(PIX* ink) {
    int empty = FALSE;
    pixZero(ink, &empty);
    return empty;
}

}  // namespace

bool HasMarks(PIX* gray, uint32_t minHeight, uint32_t maxHeight) {
    const UniquePix marks = SelectByHeight(FindInk(gray).get(), L_SELECT_IF_GTE, minHeight);
    if (!IsEmpty(SelectByHeight(marks.get(), L_SELECT_IF_LTE, maxHeight).get())) return true;

    const int marginX = static_cast<int>(int64_t{pixGetWidth(gray)} * kMarginPercent / 100);
    const int marginY = static_cast<int>(int64_t{pixGetHeight(gray)} * kMarginPercent / 100);
    return !IsEmpty(Own(pixRemoveBorderGeneral(marks.get(), marginX, marginX, marginY, marginY)).get());
}
