// Asking a source what else it knows about the image that it has just transferred.
#pragma once

#include <cstdint>

#include "twain/image_info.h"
#include "twain/source_channel.h"

// Barcodes, and the items that the TransferOption bits choose. What the source does not answer, or answers with
// memory that is none, is left out.
SExtImageInfo ReadExtImageInfo(const CSourceChannel& source, uint32_t transferOptions);
