// CImage: cutting, copying and filling rectangles, and the export to RGBA.
#include <cstring>

#include "imaging/bands.h"
#include "imaging/image.h"
#include "imaging/pixels.h"

namespace {

// Copies `count` pixels, from `left` on, to the start of another row. The rest of the last byte becomes zero.
void CopyPixels(const uint8_t* row, int left, int count, int bitCount, uint8_t* target) {
    // With 4 bits, left = 3 and count = 2 the copy starts at bit 12, that is in byte 1 with a
    // shift of 4. The one target byte joins the low half of byte 1 to the high half of byte 2.
    const size_t firstBit = static_cast<size_t>(left) * bitCount;
    const size_t bits = static_cast<size_t>(count) * bitCount;
    const size_t bytes = (bits + 7) / 8;
    const uint8_t* source = row + firstBit / 8;

    if (const size_t shift = firstBit % 8) {
        // The number of source bytes that the pixels touch. It may equal the number of target
        // bytes, and then the last step must not read one further, which could lie beyond the row.
        const size_t sourceBytes = (shift + bits + 7) / 8;
        for (size_t i = 0; i < bytes; ++i) {
            const uint8_t next = i + 1 < sourceBytes ? source[i + 1] : 0;
            target[i] = static_cast<uint8_t>(source[i] << shift | next >> (8 - shift));
        }
    } else {
        std::memcpy(target, source, bytes);
    }
    // With 4 bits left over, 0xFF00 >> 4 ends in 0xF0, which keeps the upper half of the byte.
    if (const size_t rest = bits % 8) target[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> rest);
}

void RowToRgba(const DibView& dib, const uint8_t* row, uint8_t* rgba) {
    const int width = dib.Width();
    const bool hasAlpha = dib.BitCount() == 32;

    // The triples go to the end of the target row, where the widening below cannot overtake them.
    uint8_t* bgr = rgba + width;
    dib.ExpandToBgr(row, bgr);
    for (int x = 0; x < width; ++x, rgba += 4) {
        // The colour is copied out before anything is written. Pixel x fills bytes 4x to 4x + 3,
        // and the next triple starts at width + 3x + 3, which is not below 4x + 4 while x < width.
        // With a width of 2, pixel 0 fills bytes 0 to 3 and the second triple starts at 5.
        const RgbQuad color = ReadBgr(bgr, x);
        rgba[0] = color.red;
        rgba[1] = color.green;
        rgba[2] = color.blue;
        // The triples have no fourth byte, so alpha is taken from the source row itself.
        rgba[3] = hasAlpha ? row[size_t{4} * x + 3] : 255;
    }
}

}  // namespace

bool CImage::CheckRect(const RECT& rect) {
    return Begin() && Clip(rect, ImageError::EmptyRect);
}

NewDib CImage::CropTo(const RECT& rect) {
    const auto area = BeginPixelWork() ? Clip(rect) : std::nullopt;
    if (!area) return NewDib::Failure(m_error);

    NewDib result = NewLike(area->Width(), area->Height(), GetBitCount());
    const bool painted = Paint(result, [&](const MutableDibView& target, int first, int end) {
        for (int y = first; y < end; ++y) {
            // Row 0 of the result is row area->first of the image. Each call writes one row of its
            // own, so bands do not meet.
            CopyPixels(m_dib.Row(area->first + y), area->left, area->Width(), GetBitCount(), target.Row(y));
        }
    });
    return painted ? std::move(result) : NewDib::Failure(m_error);
}

bool CImage::Crop(const RECT& rect) {
    // A rectangle equal to kWholeImage keeps the image as it is, without making a copy.
    return ::EqualRect(&rect, &kWholeImage) ? Begin() : Transfer(CropTo(rect));
}

GlobalBlock CImage::CopyRect(const RECT& rect) {
    return CropTo(rect).block;
}

bool CImage::Erase(const RECT& rect, RgbQuad fill) {
    const auto area = BeginPixelWork() ? Clip(rect) : std::nullopt;
    if (!area) return false;

    NewDib result = NewLike(GetWidth(), GetHeight(), GetBitCount());
    // Taken before result is moved away, because the callback still copies rows through it.
    const MutableDibView copy = result.view;
    return Recolor(std::move(result), [&](const PixelWriter& target, int y) {
        // The whole row is copied first and the fill laid over it; the other way round the copy
        // would undo the fill.
        std::memcpy(copy.Row(y), m_dib.Row(y), m_dib.Stride());
        if (y >= area->first && y < area->end) target.Fill(y, area->left, area->right, fill);
    });
}

bool CImage::ResizeCanvas(int width, int height, RgbQuad fill) {
    if (!BeginPixelWork()) return false;
    // -1 keeps the present size in that direction; any other number below 1 is refused.
    if (width == -1) width = GetWidth();
    if (height == -1) height = GetHeight();
    if (width < 1 || height < 1) return Fail(ImageError::BadArgument);
    if (width == GetWidth() && height == GetHeight()) return true;

    NewDib result = NewLike(width, height, GetBitCount());
    const MutableDibView canvas = result.view;
    return Recolor(std::move(result), [&](const PixelWriter& target, int y) {
        // From 10 rows to 12, rows 0 and 1 get sourceY -2 and -1 and are only filled, while row 11
        // takes row 9. From 10 rows to 8, row 0 takes row 2.
        const int sourceY = y - (height - GetHeight());  // the top rows of the two stay level
        const int kept = sourceY >= 0 ? std::min(width, GetWidth()) : 0;
        if (kept > 0) CopyPixels(m_dib.Row(sourceY), 0, kept, GetBitCount(), canvas.Row(y));
        // This has to follow the copy, which clears the unused bits of its last byte; the fill
        // then sets those that belong to new pixels.
        target.Fill(y, kept, width, fill);
    });
}

GlobalBlock CImage::DibToRGBA(ByteView dib) {
    const auto source = DibView::Of(dib);
    if (!source) return {};
    // The rows follow each other without padding. The arithmetic is done in size_t, as the total
    // may be too large for an int.
    const size_t stride = size_t{4} * source->Width();
    GlobalBlock rgba = GlobalBlock::Allocate(stride * source->Height());
    if (!rgba) return {};

    ForEachBand(source->Height(), rgba.size(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // Rows are fetched from the top down, whatever order the DIB stores them in.
            RowToRgba(*source, source->RowFromTop(y), rgba.data() + y * stride);
        }
    });
    return rgba;
}
