// CImage: filtering with a square kernel.
#include <cstring>

#include "imaging/image.h"
#include "imaging/pixels.h"

namespace {

// Calls add(column, row, weight) for each position of the window round a pixel.
template <class Add>
void VisitWindow(const FilterKernel& kernel, int x, int y, Add add) {
    // An even size reaches one pixel further towards the low side: 3 covers offsets -1 to 1, and 4
    // covers -2 to 1. The weights are walked through a bare pointer, so there must be size * size
    // of them.
    const int reach = kernel.size / 2;
    const int* weight = kernel.weights.data();
    for (int j = 0; j < kernel.size; ++j) {
        for (int i = 0; i < kernel.size; ++i) {
            add(x - reach + i, y - reach + j, int64_t{*weight++});
        }
    }
}

// A divisor of 0 means no division. Otherwise the quotient is cut towards zero before the bias is
// added, so -7 over 2 counts as -3.
uint8_t LevelOf(int64_t sum, const FilterKernel& kernel) {
    return ClampToByte((kernel.divisor != 0 ? sum / kernel.divisor : sum) + kernel.bias);
}

// Works on the indices, and leaves a border as it is: one pixel wider at the low sides than the window needs.
void FilterGrayRow(const DibView& source, const FilterKernel& kernel, int y, uint8_t* target) {
    // A size of 3 gives borders of 2 and 1: of 10 columns, 2 to 8 are filtered, and their windows
    // read columns 1 to 9, so no index leaves the row.
    const int lowBorder = kernel.size / 2 + 1;
    const int highBorder = kernel.size - lowBorder;
    std::memcpy(target, source.Row(y), source.Width());
    if (y < lowBorder || y >= source.Height() - highBorder) return;

    for (int x = lowBorder; x < source.Width() - highBorder; ++x) {
        int64_t sum = 0;
        VisitWindow(kernel, x, y,
                    [&](int column, int row, int64_t weight) { sum += weight * source.Row(row)[column]; });
        target[x] = LevelOf(sum, kernel);
    }
}

// The window is not cut at the edges: with a size of 3, x = 0 asks the reader for column -1.
RgbQuad FilterPixel(const PixelReader& source, const FilterKernel& kernel, int x, int y) {
    int64_t blue = 0;
    int64_t green = 0;
    int64_t red = 0;
    VisitWindow(kernel, x, y, [&](int column, int row, int64_t weight) {
        const RgbQuad color = source.GetPixelColor(column, row);
        blue += weight * color.blue;
        green += weight * color.green;
        red += weight * color.red;
    });
    return {LevelOf(blue, kernel), LevelOf(green, kernel), LevelOf(red, kernel)};
}

}  // namespace

bool CImage::Filter(const FilterKernel& kernel) {
    if (!BeginPixelWork()) return false;
    // Checked before any window is visited, because VisitWindow does not look at the length of the
    // weights.
    if (kernel.size < 1 || kernel.weights.size() != static_cast<size_t>(kernel.size) * kernel.size) {
        return Fail(ImageError::BadArgument);
    }

    NewDib result = NewLike(GetWidth(), GetHeight(), GetBitCount());
    if (GetBitCount() == 8 && IsGrayScale()) {
        // The rows can be filtered in any order, since each reads the old picture and writes only
        // its own row of the new one.
        return Replace(std::move(result), [&](const MutableDibView& target, int first, int end) {
            for (int y = first; y < end; ++y) {
                FilterGrayRow(m_dib, kernel, y, target.Row(y));
            }
        });
    }
    const PixelReader source(m_dib);
    return Recolor(std::move(result), [&](const PixelWriter& target, int y) {
        target.WriteRow(y, [&](int x) { return FilterPixel(source, kernel, x, y); });
    });
}
