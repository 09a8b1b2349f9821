// CImage: the conversions to grey and to black and white.
#include <cstring>

#include "imaging/bands.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/pixels.h"

namespace {

// With 255 even white would turn black.
constexpr uint32_t kMaxAutoThreshold = 254;

__m128i Load16Bytes(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The grey levels of four pixels, in 32-bit lanes. It reads 16 bytes, four more than the pixels have.
__m128i GrayOfFour(const uint8_t* bgr) {
    // The 16 bytes hold five whole pixels and one byte more. Shifts by 3, 6 and 9 bytes bring
    // pixels 1, 2 and 3 to the front, and the unpacking gathers the first four bytes of each
    // version: blue, green, red and a spare byte that belongs to the next pixel.
    const __m128i packed = Load16Bytes(bgr);
    const __m128i firstTwo = _mm_unpacklo_epi32(packed, _mm_srli_si128(packed, 3));
    const __m128i lastTwo = _mm_unpacklo_epi32(_mm_srli_si128(packed, 6), _mm_srli_si128(packed, 9));
    const __m128i pixels = _mm_unpacklo_epi64(firstTwo, lastTwo);

    // Each lane now splits into two pairs of 16-bit words, blue with red and green with the spare
    // byte.
    const __m128i blueAndRed = _mm_and_si128(pixels, _mm_set1_epi16(0xFF));
    const __m128i greenAndSpare = _mm_srli_epi16(pixels, 8);
    // The multiply-add weighs and sums each pair within its lane, and the spare byte gets the
    // weight 0. The words are signed, so each weight must stay below 32768.
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(blueAndRed, _mm_set1_epi32(kGrayWeightRed << 16 | kGrayWeightBlue)),
                      _mm_madd_epi16(greenAndSpare, _mm_set1_epi32(kGrayWeightGreen)));
    return _mm_srli_epi32(sum, kGrayWeightBits);
}

void BgrToGray(const uint8_t* bgr, uint8_t* levels, int count) {
    constexpr int kStep = 8;
    constexpr int kPixelsReadAhead = 2;
    int x = 0;
    // Eight pixels take 24 bytes, but the second load starts at byte 12 and reads up to byte 28,
    // which lies in the tenth pixel. Hence two more pixels must follow: with a count of 20, the
    // steps at 0 and 8 run and the last four pixels go one by one.
    for (; x <= count - kStep - kPixelsReadAhead; x += kStep) {
        const uint8_t* pixels = bgr + size_t{3} * x;
        const __m128i words = _mm_packs_epi32(GrayOfFour(pixels), GrayOfFour(pixels + 3 * 4));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(levels + x), _mm_packus_epi16(words, words));
    }
    for (; x < count; ++x) {
        levels[x] = GrayLevel(ReadBgr(bgr, x));
    }
}

// Reads runs of pixels as grey levels.
class GrayReader {
public:
    // The palette is turned into grey levels once. If the image has 8 bits and each entry's level
    // equals its index, the pixels are already levels and Read can copy them.
    explicit GrayReader(const DibView& dib) : m_dib(dib), m_indicesAreLevels(dib.BitCount() == 8) {
        const ColorTable palette = dib.FullPalette();
        for (int index = 0; index < kMaxPaletteSize; ++index) {
            m_levels[index] = GrayLevel(palette[index]);
            if (m_levels[index] != index) m_indicesAreLevels = false;
        }
    }

    // With 8 bits, `levels` may be the very pixels that are read.
    void Read(int y, int left, int count, uint8_t* levels) const {
        const uint8_t* row = m_dib.Row(y);
        if (!m_dib.IsIndexed()) {
            // Three bytes a pixel can be taken for granted, because BeginPixelWork has turned
            // 16-bit images away.
            BgrToGray(row + size_t{3} * left, levels, count);
        } else if (m_indicesAreLevels) {
            // When reading in place there is nothing to do, and memcpy must not be given
            // overlapping ranges.
            if (levels != row + left) std::memcpy(levels, row + left, count);
        } else {
            for (int x = 0, bitCount = m_dib.BitCount(); x < count; ++x) {
                // Each index is read before its own place is written, which is what allows 8-bit
                // rows to be converted onto themselves.
                levels[x] = m_levels[ReadIndex(row, left + x, bitCount)];
            }
        }
    }

private:
    DibView m_dib;
    bool m_indicesAreLevels;
    std::array<uint8_t, kMaxPaletteSize> m_levels;
};

constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> table{};
    for (int value = 1; value < 256; ++value) {
        // The reversal of value / 2 is ready by now; it moves down one place and the lowest bit
        // goes on top. For 6 = 00000110, the entry of 3 is 11000000, which gives 01100000.
        table[value] = static_cast<uint8_t>(table[value >> 1] >> 1 | (value & 1) << 7);
    }
    return table;
}();

// Writes one bit for each level: whether it is above the threshold.
void PackAbove(uint8_t threshold, const uint8_t* levels, int count, uint8_t* bits) {
    constexpr int kStep = 16;
    const __m128i limit = _mm_set1_epi8(static_cast<char>(threshold));
    int x = 0;
    for (; x + kStep <= count; x += kStep) {
        // The subtraction stops at 0, so a byte is 0 exactly when its level is not above the
        // limit: with 127, level 200 leaves 73 and level 127 leaves 0. This does the work of an
        // unsigned comparison, which SSE2 lacks.
        const __m128i excess = _mm_subs_epu8(Load16Bytes(levels + x), limit);
        const unsigned above = ~_mm_movemask_epi8(_mm_cmpeq_epi8(excess, _mm_setzero_si128()));
        // The mask has the first pixel in its lowest bit, while a 1-bit DIB keeps the leftmost
        // pixel in the highest.
        bits[x / 8] = kReversedBits[above & 0xFF];
        bits[x / 8 + 1] = kReversedBits[above >> 8 & 0xFF];
    }
    for (; x < count; ++x) {
        WriteIndex(bits, x, 1, levels[x] > threshold);
    }
}

void ThresholdRow(const GrayReader& source, int y, int left, int width, uint8_t threshold, uint8_t* bits) {
    // It must be a multiple of 8, so that each chunk starts on a whole byte of the output. A width
    // of 5000 is done as 4096 and 904 pixels, the second chunk starting at byte 512.
    constexpr int kChunk = 4096;
    uint8_t levels[kChunk];
    for (int done = 0; done < width;) {
        const int count = std::min(kChunk, width - done);
        source.Read(y, left + done, count, levels);
        PackAbove(threshold, levels, count, bits + done / 8);
        done += count;
    }
}

}  // namespace

bool CImage::GrayScale() {
    if (!BeginPixelWork()) return false;
    const GrayReader source(m_dib);
    const auto convert = [&](const MutableDibView& target, int first, int end) {
        for (int y = first; y < end; ++y) {
            source.Read(y, 0, target.Width(), target.Row(y));
        }
    };

    // Only a full table has room for all the greys.
    if (m_dib.Palette().size() == kMaxPaletteSize && !m_writable.empty()) {
        // The block is already writable, so this makes no copy and the source still reads the very
        // rows that are being written. This path goes past Paint and cannot be cancelled; stopping
        // halfway would leave a mixture of levels and old indices.
        const MutableDibView dib = *MakeWritable();
        ForEachBand(dib.Height(), dib.Bits().size(), std::bind_front(convert, dib));
        // The pixels are levels now, so the table has to follow. The reader had taken its levels
        // from the old palette before.
        dib.SetGrayPalette();
        return true;
    }
    NewDib result = NewLike(GetWidth(), GetHeight(), 8);
    if (result) result.view.SetGrayPalette();
    // A failed allocation is passed on as it is, and Paint reports it.
    return Replace(std::move(result), convert);
}

std::optional<uint32_t> CImage::GetAutoThreshold() {
    // A wrong depth gives an empty result but leaves the error at None.
    if (!Begin() || GetBitCount() != 8) return {};

    const double pixelCount = static_cast<double>(GetWidth()) * GetHeight();
    std::array<double, kMaxPaletteSize> shares;
    // Each entry's share is its level divided by the number of pixels, so adding up the shares of
    // all pixels gives the mean: levels 0, 100, 200 and 200 add 0 + 25 + 50 + 50 = 125. Blue
    // stands for the level, which holds only for a grey palette.
    std::ranges::transform(m_dib.FullPalette(), shares.begin(), [&](RgbQuad entry) { return entry.blue / pixelCount; });

    double mean = 0;
    for (int y = 0; y < GetHeight(); ++y) {
        for (const uint8_t index : ByteView(m_dib.Row(y), GetWidth())) {
            mean += shares[index];
        }
    }
    return std::min(static_cast<uint32_t>(mean), kMaxAutoThreshold);
}

bool CImage::Threshold(const RECT& rect, uint32_t threshold) {
    if (!BeginPixelWork()) return false;
    // The pixels have just two values already, so the threshold is not used.
    if (GetBitCount() == 1) return Crop(rect);
    const auto area = Clip(rect);
    if (!area) return false;

    NewDib result = NewLike(area->Width(), area->Height(), 1);
    if (result) result.view.SetPalette(StandardPalette(1));
    const GrayReader source(m_dib);
    return Replace(std::move(result), [&](const MutableDibView& target, int first, int end) {
        for (int y = first; y < end; ++y) {
            // Row y of the result comes from row area->first + y of the source. A threshold above
            // 255 is clamped to 255, and then no level is above it.
            ThresholdRow(source, area->first + y, area->left, area->Width(), ClampToByte(threshold), target.Row(y));
        }
    });
}
