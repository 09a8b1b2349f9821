// The codes by which loaders, savers, dialogs and pages name file formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/bytes.h"
#include "foundation/image_file_type.h"

// No signature is longer.
inline constexpr size_t kImageSignatureSize = 12;

// The strict sniffer: the format whose signature the bytes begin with, else Unknown. It knows what the codec module
// reads, so BigTIFF and PDF but not GIF.
ImageFileType DetectImageFormat(ByteView bytes);
