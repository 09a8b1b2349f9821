// An image on its way into the image list. The record owns the data until the list takes it.
#pragma once

#include <cstdint>

#include "foundation/global_block.h"

// Where an image came from. Loaded files carry their format code here, so no kind may equal one.
namespace SourceKind {
inline constexpr uint32_t kScanner = 3001;
inline constexpr uint32_t kWebcam = 3005;
inline constexpr uint32_t kHost = 3008;  // handed over by the host, as the pages of network scanners are
inline constexpr uint32_t kNone = 0xFFFFFFFF;
}  // namespace SourceKind

struct SNewImage {
    GlobalBlock data;  // a packed DIB, or the bytes of a compressed memory transfer
    uint32_t sourceKind = SourceKind::kNone;
    uint32_t flags = 0;
    int32_t pixelType = -1;  // TWPT_..., -1 when unknown
};
