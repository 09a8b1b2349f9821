#pragma once

#include <gmock/gmock.h>

#include "imaging/image.h"
#include "support/test_dib.h"

inline constexpr RgbQuad kRed = RgbQuad::FromHex(0xFF0000);
inline constexpr RgbQuad kGreen = RgbQuad::FromHex(0x00FF00);
inline constexpr RgbQuad kBlue = RgbQuad::FromHex(0x0000FF);
inline constexpr int kDepths[] = {1, 4, 8, 24};

using Levels = std::vector<std::vector<int>>;

inline BITMAPINFOHEADER& HeaderOf(GlobalBlock& dib) {
    return *static_cast<BITMAPINFOHEADER*>(dib.get());
}

inline std::array<LONG, 4> Edges(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Greys, row by row from the top, in 8 or 24 bits.
inline GlobalBlock MakeGrays(const Levels& rows, int bitCount = 24) {
    const auto width = static_cast<int>(rows[0].size());
    const auto height = static_cast<int>(rows.size());
    if (bitCount == 8) return MakeIndexedDib(width, height, 8, [&](int x, int y) { return rows[y][x]; });
    return MakeColorDib(width, height, [&](int x, int y) { return RgbQuad::Gray(static_cast<uint8_t>(rows[y][x])); });
}

// The green of every pixel, row by row from the top.
inline Levels LevelsOf(const CImage& image) {
    Levels rows(image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (const RgbQuad color : RowColors(image.Dib(), y)) {
            rows[y].push_back(color.green);
        }
    }
    return rows;
}

// A white page with a black rectangle, counted from the top.
inline GlobalBlock MakeInkedPage(int width, int height, const RECT& ink) {
    return MakeIndexedDib(width, height, 8, [&](int x, int y) {
        return x >= ink.left && x < ink.right && y >= ink.top && y < ink.bottom ? 0 : 255;
    });
}

// A DIB whose table has only these entries.
inline GlobalBlock WithShortPalette(const GlobalBlock& dib, const std::vector<RgbQuad>& palette) {
    const DibView full = ViewOf(dib);
    BITMAPINFOHEADER header = full.Header();
    header.biClrUsed = static_cast<DWORD>(palette.size());
    GlobalBlock result = GlobalBlock::Allocate(DibLayout::Of(header)->size);
    HeaderOf(result) = header;
    const MutableDibView view = *MutableDibView::Of(result);
    view.SetPalette(palette);
    std::ranges::copy(full.Bits(), view.Bits().begin());
    return result;
}
