// Single images to and from their coded forms. Damaged, truncated or oversized input throws RasterError.
// Decoders keep the resolution and a depth of 1, 4 or 8 bits, and lay what is transparent over white.
#pragma once

#include "raster/raster.h"

NewDib DecodeBmp(ByteView file);
ByteVector EncodeBmp(const DibView& image);

// Grey stays 8-bit; colour, CMYK included, becomes 24-bit.
NewDib DecodeJpeg(ByteView file);
// Baseline, with one component when image.HasGrayPalette() and three otherwise. `quality` is brought into 1..100.
ByteVector EncodeJpeg(const DibView& image, int quality);

NewDib DecodePng(ByteView file);
// A `level` outside 0..9 means one that suits scanned pages.
ByteVector EncodePng(const DibView& image, int level);

// A JP2 file or a bare codestream.
NewDib DecodeJpeg2000(ByteView file);

// The bare CCITT Group 4 stream of a 1-bit image, the darker of its colours coded as black.
ByteVector EncodeGroup4(const DibView& image);
// The reverse, with the palette white, black.
NewDib DecodeGroup4(ByteView stream, int width, int height);
