// The geometry and the annotations of a page, as a viewer understands them however odd the entries are.
#pragma once

#include <cstdint>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdf {

using Page = QPDFPageObjectHelper;
using Box = QPDFObjectHandle::Rectangle;

constexpr double kPointsPerInch = 72;
constexpr int kQuarterTurn = 90;
constexpr int kFullTurn = 360;

struct Size {
    double width = 0;
    double height = 0;
};

inline Size SizeOf(const Box& box) {
    return {box.urx - box.llx, box.ury - box.lly};
}

// Throws ModuleError when there is no such page.
Page PageAt(QPDF& document, int64_t index);

// Within the media box, and never empty.
Box CropBox(Page page);
// 0 to 3, clockwise.
int QuarterTurns(Page page);
// 0 to 3 for any multiple of 90 degrees, else 0.
int QuarterTurnsOf(int64_t degrees);
// Points to one unit of the page's coordinates.
double UserUnit(Page page);
// In points, after the page's rotation.
Size ShownSize(Page page);

std::vector<QPDFObjectHandle> Annotations(Page page);

}  // namespace pdf
