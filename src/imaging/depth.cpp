// CImage: raising and lowering the number of bits per pixel.
#include <vector>

#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/pixels.h"
#include "imaging/quantizer.h"

namespace {

// The neighbours' shares of a pixel's error, in sixteenths. They add up to 14 only, which damps the pattern.
constexpr int kShareRight = 7;
constexpr int kSharesOfNextRow[] = {2, 4, 1};  // left, same column, right

// Maps an image to a palette and passes each pixel's error on to the pixels that are still to come.
class ErrorDiffuser {
public:
    // Both palettes are copied here, so the target's colour table must be filled in before the
    // diffuser is made.
    ErrorDiffuser(const DibView& source, const MutableDibView& target)
        : m_source(source),
          m_sourcePalette(source.FullPalette()),
          m_sourceMatcher(source),
          m_target(target),
          m_targetPalette(target.FullPalette()),
          m_targetMatcher(target) {}

    // Keeps two rows in memory: the one being mapped and the one below, which collects errors
    // meanwhile. The next row has to be loaded before the current one is mapped, or loading would
    // wipe out the shares passed down to it.
    void Run() {
        Load(0, m_next);
        for (int y = 0; y < m_target.Height(); ++y) {
            m_current.swap(m_next);
            Load(y + 1, m_next);
            MapRow(m_target.Row(y));
        }
    }

private:
    struct Error {
        int blue;
        int green;
        int red;
    };

    // A row has a spare pixel at either end, which takes the shares that fall outside the image.
    using Row = std::vector<RgbQuad>;

    void Load(int y, Row& row) const {
        row.resize(size_t{2} + m_target.Width());
        // Below the last row there is nothing to read, but the buffer must still have its full
        // size, because MapRow passes errors into it.
        if (y == m_target.Height()) return;
        for (int x = 0; x < m_target.Width(); ++x) {
            row[x + size_t{1}] = m_source.At(x, y);
        }
    }

    // Goes from left to right, so that a pixel has received its left neighbour's share by the time
    // it is matched.
    void MapRow(uint8_t* targetRow) {
        for (int x = 0; x < m_target.Width(); ++x) {
            RgbQuad* const pixel = &m_current[x + size_t{1}];
            const uint8_t index = m_targetMatcher.GetNearestIndex(*pixel);
            WriteIndex(targetRow, x, m_target.BitCount(), index);

            const RgbQuad shown = m_targetPalette[index];
            const Error error{pixel->blue - shown.blue, pixel->green - shown.green, pixel->red - shown.red};
            PassOn(error, kShareRight, pixel[1]);
            // With the spare pixel in front, m_next[x] is the column to the left of x, and the
            // three shares land on columns x - 1, x and x + 1.
            RgbQuad* neighbor = &m_next[x];
            for (const int share : kSharesOfNextRow) {
                PassOn(error, share, *neighbor++);
            }
        }
    }

    // Each share is cut towards zero by itself: an error of 10 passes 4 to the right, then 1, 2
    // and 0 to the row below. The sum is clamped at once, so whatever exceeds a byte is lost and
    // not carried further.
    void PassOn(const Error& error, int share, RgbQuad& pixel) const {
        pixel = {ClampToByte(pixel.blue + error.blue * share / 16), ClampToByte(pixel.green + error.green * share / 16),
                 ClampToByte(pixel.red + error.red * share / 16)};
        // A pixel of an indexed image can only hold the colours of its own palette.
        if (m_source.Dib().IsIndexed()) pixel = m_sourcePalette[m_sourceMatcher.GetNearestIndex(pixel)];
    }

    const PixelReader m_source;
    const ColorTable m_sourcePalette;
    const PaletteMatcher m_sourceMatcher;
    const MutableDibView m_target;
    const ColorTable m_targetPalette;
    const PaletteMatcher m_targetMatcher;
    Row m_current;
    Row m_next;
};

}  // namespace

// The same depth succeeds without touching the image. On the way down, a palette is made from the
// picture only for 4 and 8 bits; other depths go on without one, and there `quantize` merely turns
// on error diffusion.
bool CImage::ChangeBitDepth(int bitCount, bool quantize) {
    if (!Begin()) return false;
    if (bitCount == GetBitCount()) return true;
    if (bitCount > GetBitCount()) return IncreaseBpp(bitCount);
    if (!quantize || (bitCount != 4 && bitCount != 8)) return DecreaseBpp(bitCount, quantize);

    if (!BeginPixelWork()) return false;
    CQuantizer quantizer(1 << bitCount);
    quantizer.ProcessImage(m_dib);
    return DecreaseBpp(bitCount, true, quantizer.GetColorTable());
}

bool CImage::IncreaseBpp(int bitCount) {
    if (!Begin()) return false;
    // A target of 16 or 32 bits is refused. An indexed target therefore implies an indexed source,
    // as ReadIndex needs below.
    if ((bitCount != 4 && bitCount != 8 && bitCount != 24) || bitCount < GetBitCount()) return false;

    return Replace(NewLike(GetWidth(), GetHeight(), bitCount), [&](const MutableDibView& target, int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* from = m_dib.Row(y);
            uint8_t* to = target.Row(y);
            if (!target.IsIndexed()) {
                m_dib.ExpandToBgr(from, to);
                continue;
            }
            for (int x = 0; x < GetWidth(); ++x) {
                // The index is kept as it is, so a pixel keeps its colour only if the new table
                // begins with the old entries.
                WriteIndex(to, x, bitCount, ReadIndex(from, x, GetBitCount()));
            }
        }
    });
}

bool CImage::DecreaseBpp(int bitCount, bool diffuse, std::span<const RgbQuad> palette) {
    if (!BeginPixelWork()) return false;
    // Zero keeps the depth and only maps the image to another palette. Above 8 bits that is
    // refused by the next check.
    if (bitCount == 0) bitCount = GetBitCount();
    if (bitCount < 0 || bitCount > std::min(GetBitCount(), 8)) return false;

    NewDib result = NewLike(GetWidth(), GetHeight(), bitCount);
    if (!result) return Fail(result.error);
    // Has to come before the pixels are mapped, since they are matched against this table.
    result.view.SetPalette(palette.empty() ? StandardPalette(result.view.BitCount()) : palette);

    if (diffuse) {
        // Runs over the whole image in one go, as every row depends on the errors of the row
        // before it. The path without diffusion has no such tie between rows.
        ErrorDiffuser(m_dib, result.view).Run();
        return Transfer(std::move(result));
    }
    const PixelReader source(m_dib);
    return Recolor(std::move(result), [&](const PixelWriter& target, int y) {
        const uint8_t* row = m_dib.Row(y);
        target.WriteRow(y, [&](int x) { return source.At(row, x); });
    });
}
