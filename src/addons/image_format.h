// The codes by which loaders, savers, dialogs and pages name file formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/bytes.h"

enum class ImageFileType : int32_t {
    Undetected = -1,  // nobody has looked yet, or the lenient sniffer found nothing
    Bmp = 0,
    Jpeg = 1,
    Tiff = 2,
    Png = 3,
    Pdf = 4,
    Unknown = 5,
    Gif = 6,
    Jpeg2000 = 14,
    Rgba = 15,  // raw pixels, not a file
    Text = 18,
    ByExtension = 65535,
};

// No signature is longer.
inline constexpr size_t kImageSignatureSize = 12;

// The strict sniffer: the format whose signature the bytes begin with, else Unknown. It knows what the codec module
// reads, so BigTIFF and PDF but not GIF.
ImageFileType DetectImageFormat(ByteView bytes);
