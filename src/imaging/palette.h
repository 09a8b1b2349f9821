// The fixed colour tables, and the search for the entry that is nearest to a colour.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "imaging/dib.h"

// The fixed table for 1, 4 or 8 bits.
std::span<const RgbQuad> StandardPalette(int bitCount);

// Finds the entry at the smallest squared distance, the first of equals. Threads may share one.
class PaletteMatcher {
public:
    // Searches the DIB's important entries. Without a palette every answer is 0.
    explicit PaletteMatcher(const DibView& dib);

    uint8_t GetNearestIndex(RgbQuad color) const { return color.IsGray() ? m_grays[color.green] : Search(color); }

private:
    struct Entry {
        RgbQuad color;
        uint8_t index;
    };

    uint8_t Search(RgbQuad color) const;

    std::vector<Entry> m_byGreen;
    std::array<uint16_t, 256> m_firstWithGreen{};  // for each level, the first of m_byGreen that reaches it
    std::array<uint8_t, 256> m_grays{};            // the answer for each grey
};
