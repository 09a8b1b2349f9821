// Making and comparing DIBs in tests. Positions here are counted from the top left of the picture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "imaging/dib.h"

inline constexpr int kTestDpi = 300;

inline std::ostream& operator<<(std::ostream& out, RgbQuad color) {
    char text[sizeof "#RRGGBB"];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
    return out << text;
}

// Throws, and so fails the test, when the block holds no valid DIB.
inline DibView ViewOf(const GlobalBlock& dib) {
    return DibView::Of(dib).value();
}

// A black DIB of 300 dpi. Up to 8 bits its palette runs from black to white.
inline NewDib NewTestDib(int width, int height, int bitCount) {
    const int32_t resolution = PelsPerMeterFromDpi(kTestDpi);
    NewDib dib = AllocateDib({width, height, bitCount, resolution, resolution});
    if (!dib) throw std::invalid_argument("no such DIB");
    dib.view.SetGrayPalette();
    return dib;
}

// 24 bits.
inline GlobalBlock MakeColorDib(int width, int height, const std::function<RgbQuad(int x, int y)>& colorAt) {
    NewDib dib = NewTestDib(width, height, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            WriteBgr(dib.view.RowFromTop(y), x, colorAt(x, y));
        }
    }
    return std::move(dib.block);
}

inline GlobalBlock MakeSolidDib(int width, int height, RgbQuad color) {
    return MakeColorDib(width, height, [color](int, int) { return color; });
}

// 1, 4 or 8 bits; `palette` replaces the leading entries of the grey one.
inline GlobalBlock MakeIndexedDib(int width, int height, int bitCount, const std::function<int(int x, int y)>& indexAt,
                                  const std::vector<RgbQuad>& palette = {}) {
    NewDib dib = NewTestDib(width, height, bitCount);
    dib.view.SetPalette(palette);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            WriteIndex(dib.view.RowFromTop(y), x, bitCount, static_cast<uint8_t>(indexAt(x, y)));
        }
    }
    return std::move(dib.block);
}

// Random pixels of 1, 4, 8 or 24 bits, the same for the same seed.
inline GlobalBlock MakeNoiseDib(int width, int height, int bitCount = 24, unsigned seed = 1) {
    std::mt19937 random(seed);
    if (bitCount == 24) return MakeColorDib(width, height, [&](int, int) { return RgbQuad::FromHex(random()); });
    return MakeIndexedDib(width, height, bitCount, [&](int, int) { return static_cast<int>(random() % 256); });
}

inline std::vector<RgbQuad> RowColors(const DibView& dib, int y) {
    if (y < 0 || y >= dib.Height()) throw std::out_of_range("no such row");
    std::vector<uint8_t> bgr(size_t{3} * dib.Width());
    dib.ExpandToBgr(dib.RowFromTop(y), bgr.data());
    std::vector<RgbQuad> colors(dib.Width());
    for (int x = 0; x < dib.Width(); ++x) {
        colors[x] = ReadBgr(bgr.data(), x);
    }
    return colors;
}

inline RgbQuad PixelAt(const DibView& dib, int x, int y) {
    return RowColors(dib, y).at(x);
}

// The same size and, within `tolerance` for each channel, the same colours, whatever the depths.
inline testing::AssertionResult SamePicture(const DibView& actual, const DibView& expected, int tolerance = 0) {
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
        return testing::AssertionFailure() << "the size is " << actual.Width() << " x " << actual.Height() << ", not "
                                           << expected.Width() << " x " << expected.Height();
    }
    const auto alike = [tolerance](RgbQuad a, RgbQuad b) {
        return std::max({std::abs(a.blue - b.blue), std::abs(a.green - b.green), std::abs(a.red - b.red)}) <= tolerance;
    };
    for (int y = 0; y < actual.Height(); ++y) {
        const auto actualRow = RowColors(actual, y);
        const auto expectedRow = RowColors(expected, y);
        const auto [found, wanted] = std::ranges::mismatch(actualRow, expectedRow, alike);
        if (found != actualRow.end()) {
            return testing::AssertionFailure()
                   << "pixel (" << found - actualRow.begin() << ", " << y << ") is " << *found << ", not " << *wanted;
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult SamePicture(const GlobalBlock& actual, const GlobalBlock& expected, int tolerance = 0) {
    return SamePicture(ViewOf(actual), ViewOf(expected), tolerance);
}

// Byte for byte: header, palette and rows.
inline testing::AssertionResult SameDib(const DibView& actual, const DibView& expected) {
    if (std::ranges::equal(actual.Bytes(), expected.Bytes())) return testing::AssertionSuccess();
    testing::AssertionResult picture = SamePicture(actual, expected);
    return picture ? testing::AssertionFailure() << "the same picture, but other bytes" : picture;
}

inline testing::AssertionResult SameDib(const GlobalBlock& actual, const GlobalBlock& expected) {
    return SameDib(ViewOf(actual), ViewOf(expected));
}
