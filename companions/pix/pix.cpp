/*
 * Copies images between the DIB layout and Leptonica's, whose rows are arrays of 32-bit words.
 * Grey images become 8 bits a pixel and the others 32, and CopyAsBgra accepts both on the way
 * back. Own turns a null result into an exception, so the code after it can rely on having an
 * image.
 */
#include "pix/pix.h"

namespace {

// Leptonica would write its complaints to the standard error of whatever process loaded us.
[[maybe_unused]] const int g_silenced = setMsgSeverity(L_SEVERITY_NONE);

l_uint32* RowOf(PIX* pix, int y) {
    return pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix);
}

}  // namespace

UniquePix Own(PIX* pix) {
    if (!pix) throw RasterError("the image operation failed");
    return UniquePix(pix);
}

UniquePix GrayPixFromDib(const DibView& image) {
    UniquePix pix = Own(pixCreate(image.Width(), image.Height(), 8));
    for (int y = 0; y < image.Height(); ++y) {
        ReadGrayRow(image, y, reinterpret_cast<uint8_t*>(RowOf(pix.get(), y)));
    }
    // On a little-endian machine the bytes 1, 2, 3, 4 form the word 0x04030201, which becomes
    // 0x01020304.
    pixEndianByteSwap(pix.get());  // Leptonica keeps the leftmost pixel in the high byte of a word
    return pix;
}

UniquePix PixFromDib(const DibView& image) {
    if (image.HasGrayPalette()) return GrayPixFromDib(image);
    UniquePix pix = Own(pixCreate(image.Width(), image.Height(), 32));
    ByteVector bgr(size_t{3} * image.Width());
    for (int y = 0; y < image.Height(); ++y) {
        image.ExpandToBgr(image.RowFromTop(y), bgr.data());
        l_uint32* row = RowOf(pix.get(), y);
        for (int x = 0; x < image.Width(); ++x) {
            const RgbQuad color = ReadBgr(bgr.data(), x);
            // Red is widened to unsigned first, because 128 or more shifted by 24 does not fit an
            // int. Composing whole words makes a byte swap unnecessary.
            row[x] = l_uint32{color.red} << L_RED_SHIFT | color.green << L_GREEN_SHIFT | color.blue << L_BLUE_SHIFT;
        }
    }
    return pix;
}

void CopyAsBgra(PIX* pix, uint8_t* out) {
    const bool gray = pixGetDepth(pix) == 8;
    const int width = pixGetWidth(pix);
    // The output has no padding between rows, so one pointer runs through it; it must hold width *
    // height * 4 bytes.
    auto* pixel = reinterpret_cast<RgbQuad*>(out);
    for (int y = 0; y < pixGetHeight(pix); ++y) {
        l_uint32* row = RowOf(pix, y);
        for (int x = 0; x < width; ++x, ++pixel) {
            *pixel = gray ? RgbQuad::Gray(GET_DATA_BYTE(row, x)) : RgbQuad::FromHex(row[x] >> L_BLUE_SHIFT);
            pixel->reserved = 255;
        }
    }
}
