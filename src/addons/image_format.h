// The strict sniffer, which knows what the codec module reads: BigTIFF and PDF, but not GIF.
#pragma once

#include <cstddef>

#include "foundation/image_file_type.h"

// No signature is longer.
inline constexpr size_t kImageSignatureSize = 12;

// The format whose signature the bytes begin with, else Unknown.
ImageFileType DetectImageFormat(ByteView bytes);
