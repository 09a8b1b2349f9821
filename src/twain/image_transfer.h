// Fetching the image that a source has ready, natively or strip by strip. Ending the transfer is left to the caller.
// No size or count that the source states is trusted.
#pragma once

#include <cstdint>

#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "twain/source_channel.h"

struct SFetchedImage {
    TW_UINT16 returnCode;  // TWRC_XFERDONE when the image is complete
    // A sound packed DIB, or the bytes of a compressed image. A source may complete a transfer without an image.
    GlobalBlock data = {};
    // Why the image was refused on our side; Success when the outcome is the source's own.
    ErrorCode error = ErrorCode::Success;
    int32_t subCode = 0;
};

SFetchedImage FetchNativeImage(const CSourceChannel& source);
SFetchedImage FetchMemoryImage(const CSourceChannel& source);
