/*
 * Holds the fixed palettes and finds which entry of a palette lies nearest to a colour. The
 * matcher's constructor sorts the usable entries by green, notes for every green level where the
 * entries at or above it begin, and then answers all 256 greys in advance. A grey therefore costs
 * one array read, while another colour goes through Search, which starts at the colour's own green
 * and leaves out entries whose green is too far away. Nothing changes after construction, which is
 * what lets threads share a matcher.
 */
#include "imaging/palette.h"

#include <algorithm>
#include <limits>

namespace {

// The length comes from the braces, so a list with a number too few or too many does not compile
// where the table's type states its size.
template <size_t kCount>
constexpr std::array<RgbQuad, kCount> PaletteOf(const uint32_t (&colors)[kCount]) {
    std::array<RgbQuad, kCount> palette;
    std::ranges::transform(colors, palette.begin(), RgbQuad::FromHex);
    return palette;
}

constexpr std::array kBlackAndWhite{kBlack, kWhite};

// clang-format off
constexpr std::array<RgbQuad, 16> k16Colors = PaletteOf({
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
});

// 10 + 18 * 12 + 20 + 10 = 256 entries. The hues hold 0xFE0000 where the system colours hold
// 0xFF0000, so pure red is matched exactly at one place only, index 249.
constexpr ColorTable k256Colors = PaletteOf({
    // The first ten system colours.
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    // Eighteen hues, each in six tints and six shades.
    0xFFF0D4, 0xFFE2B1, 0xFFD48E, 0xFFC66B, 0xFFB848, 0xFFAA25,
    0xFFAA00, 0xDC9200, 0xB97A00, 0x966200, 0x734A00, 0x503200,
    0xFFE3D4, 0xFFC7B1, 0xFFAB8E, 0xFF8F6B, 0xFF7348, 0xFF5725,
    0xFF5500, 0xDC4900, 0xB93D00, 0x963100, 0x732500, 0x501900,
    0xFFD4D4, 0xFFB1B1, 0xFF8E8E, 0xFF6B6B, 0xFF4848, 0xFF2525,
    0xFE0000, 0xDC0000, 0xB90000, 0x960000, 0x730000, 0x500000,
    0xFFD4E3, 0xFFB1C7, 0xFF8EAB, 0xFF6B8F, 0xFF4873, 0xFF2557,
    0xFF0055, 0xDC0049, 0xB9003D, 0x960031, 0x730025, 0x500019,
    0xFFD4F0, 0xFFB1E2, 0xFF8ED4, 0xFF6BC6, 0xFF48B8, 0xFF25AA,
    0xFF00AA, 0xDC0092, 0xB9007A, 0x960062, 0x73004A, 0x500032,
    0xFFD4FF, 0xFFB1FF, 0xFF8EFF, 0xFF6BFF, 0xFF48FF, 0xFF25FF,
    0xFE00FE, 0xDC00DC, 0xB900B9, 0x960096, 0x730073, 0x500050,
    0xF0D4FF, 0xE2B1FF, 0xD48EFF, 0xC66BFF, 0xB848FF, 0xAA25FF,
    0xAA00FF, 0x9200DC, 0x7A00B9, 0x620096, 0x4A0073, 0x320050,
    0xE3D4FF, 0xC7B1FF, 0xAB8EFF, 0x8F6BFF, 0x7348FF, 0x5725FF,
    0x5500FF, 0x4900DC, 0x3D00B9, 0x310096, 0x250073, 0x190050,
    0xD4D4FF, 0xB1B1FF, 0x8E8EFF, 0x6B6BFF, 0x4848FF, 0x2525FF,
    0x0000FE, 0x0000DC, 0x0000B9, 0x000096, 0x000073, 0x000050,
    0xD4E3FF, 0xB1C7FF, 0x8EABFF, 0x6B8FFF, 0x4873FF, 0x2557FF,
    0x0055FF, 0x0049DC, 0x003DB9, 0x003196, 0x002573, 0x001950,
    0xD4F0FF, 0xB1E2FF, 0x8ED4FF, 0x6BC6FF, 0x48B8FF, 0x25AAFF,
    0x00AAFF, 0x0092DC, 0x007AB9, 0x006296, 0x004A73, 0x003250,
    0xD4FFFF, 0xB1FFFF, 0x8EFFFF, 0x6BFFFF, 0x48FFFF, 0x25FFFF,
    0x00FEFE, 0x00DCDC, 0x00B9B9, 0x009696, 0x007373, 0x005050,
    0xD4FFF0, 0xB1FFE2, 0x8EFFD4, 0x6BFFC6, 0x48FFB8, 0x25FFAA,
    0x00FFAA, 0x00DC92, 0x00B97A, 0x009662, 0x00734A, 0x005032,
    0xD4FFE3, 0xB1FFC7, 0x8EFFAB, 0x6BFF8F, 0x48FF73, 0x25FF57,
    0x00FF55, 0x00DC49, 0x00B93D, 0x009631, 0x007325, 0x005019,
    0xD4FFD4, 0xB1FFB1, 0x8EFF8E, 0x6BFF6B, 0x48FF48, 0x25FF25,
    0x00FE00, 0x00DC00, 0x00B900, 0x009600, 0x007300, 0x005000,
    0xE3FFD4, 0xC7FFB1, 0xABFF8E, 0x8FFF6B, 0x73FF48, 0x57FF25,
    0x55FF00, 0x49DC00, 0x3DB900, 0x319600, 0x257300, 0x195000,
    0xF0FFD4, 0xE2FFB1, 0xD4FF8E, 0xC6FF6B, 0xB8FF48, 0xAAFF25,
    0xAAFF00, 0x92DC00, 0x7AB900, 0x629600, 0x4A7300, 0x325000,
    0xFFFFD4, 0xFFFFB1, 0xFFFF8E, 0xFFFF6B, 0xFFFF48, 0xFFFF25,
    0xFEFE00, 0xDCDC00, 0xB9B900, 0x969600, 0x737300, 0x505000,
    // Twenty greys.
    0xF2F2F2, 0xE6E6E6, 0xDADADA, 0xCECECE, 0xC2C2C2, 0xB6B6B6, 0xAAAAAA, 0x9E9E9E, 0x929292, 0x868686,
    0x7A7A7A, 0x6E6E6E, 0x626262, 0x565656, 0x4A4A4A, 0x3E3E3E, 0x323232, 0x262626, 0x1A1A1A, 0x0E0E0E,
    // The last ten system colours.
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
});
// clang-format on

constexpr int Square(int value) {
    return value * value;
}

}  // namespace

// Any bit count other than 1 and 4 gets the 256 colours. The span refers to static data and stays
// valid for as long as the program runs.
std::span<const RgbQuad> StandardPalette(int bitCount) {
    if (bitCount == 1) return kBlackAndWhite;
    if (bitCount == 4) return k16Colors;
    return k256Colors;
}

PaletteMatcher::PaletteMatcher(const DibView& dib) {
    auto palette = dib.Palette();
    if (palette.empty()) return;
    // Zero means that all entries count, and a number beyond the palette changes nothing. With 20
    // important entries out of 256 no answer exceeds 19.
    const size_t important = dib.Header().biClrImportant;
    if (important != 0 && important < palette.size()) palette = palette.first(important);

    for (size_t index = 0; index < palette.size(); ++index) {
        // The entry carries its place in the palette, which the sort below would otherwise lose.
        m_byGreen.push_back({palette[index], static_cast<uint8_t>(index)});
    }
    const auto greenOf = [](const Entry& entry) { return int{entry.color.green}; };
    std::ranges::sort(m_byGreen, {}, greenOf);
    // Search reads m_firstWithGreen at the colour's own level, so that element has to be stored
    // before the grey of the same level is looked up. With greens 0, 128 and 255, level 100 starts
    // at entry 1 and level 200 at entry 2.
    for (int level = 0; level < 256; ++level) {
        const auto first = std::ranges::lower_bound(m_byGreen, level, {}, greenOf);
        // A level above all greens gives the number of entries, and 256 would not fit in a byte.
        m_firstWithGreen[level] = static_cast<uint16_t>(first - m_byGreen.begin());
        m_grays[level] = Search(RgbQuad::Gray(static_cast<uint8_t>(level)));
    }
}

// Walks outwards from the colour's green, and stops where green alone is farther off than the best entry so far.
uint8_t PaletteMatcher::Search(RgbQuad color) const {
    // Without entries bestRank would keep its starting value, and its low byte would be returned
    // as index 255.
    if (m_byGreen.empty()) return 0;

    // A rank holds the distance above the index, so that the lower index wins a tie.
    int bestRank = std::numeric_limits<int>::max();
    const auto consider = [&](const Entry& entry) {
        const int greenDistance = Square(entry.color.green - color.green);
        const int distance =
            greenDistance + Square(entry.color.blue - color.blue) + Square(entry.color.red - color.red);
        // Distance 5 at index 3 ranks 5 * 256 + 3 = 1283, and at index 7 it ranks 1287, so index 3
        // stays. The largest distance, 3 * 255 * 255 = 195075, still fits in an int after the
        // shift.
        bestRank = std::min(bestRank, distance << 8 | entry.index);
        // Equality goes on, because a later entry at the same distance may have a lower index.
        return greenDistance <= bestRank >> 8;
    };

    const auto start = m_byGreen.begin() + m_firstWithGreen[color.green];
    for (auto entry = start; entry != m_byGreen.end(); ++entry) {
        if (!consider(*entry)) break;
    }
    // A reverse iterator made from start refers to the entry before it, so the two walks together
    // neither skip an entry nor visit one twice.
    for (auto entry = std::make_reverse_iterator(start); entry != m_byGreen.rend(); ++entry) {
        if (!consider(*entry)) break;
    }
    // The cast keeps the low eight bits, which are the index: 1283 becomes 3.
    return static_cast<uint8_t>(bestRank);
}
