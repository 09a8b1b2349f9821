// CImageProcessAddOn: the front of the image-processing module. Make one on the stack for an operation.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "addons/addon_base.h"
#include "addons/addon_result.h"
#include "foundation/global_block.h"

// A step of the module failed, or there was no memory for the result.
inline constexpr ErrorCode kImageProcessFailed{-1};

// The x and y of the top left, top right, bottom right and bottom left corner, counted from the top left of the image.
using Quadrilateral = std::array<int32_t, 8>;

class CImageProcessAddOn : public CAddOnBase {
public:
    CImageProcessAddOn() : CAddOnBase(AddOnType::ImageProcess) {}

    // Both answer a 32-bit DIB with the resolution of the source that stands on its head: the caller flips it. They
    // fail with ImageProcessModuleLoadFailed or kImageProcessFailed. <corvantis/image_process.h> describes `mode`.
    AddOnResult<GlobalBlock> ConvertToBW(const GlobalBlock& dib, const std::string& mode);
    AddOnResult<GlobalBlock> Perspective(const GlobalBlock& dib, const Quadrilateral& corners);

    // Whether the page bears marks; nothing when the module or its entry is missing.
    std::optional<bool> HasTexture(ByteView dib, uint32_t maxMarkHeight, uint32_t minMarkHeight);
};
