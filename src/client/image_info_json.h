// The JSON that describes a transferred image to the page. The order of its members and its "%f" numbers are what pages
// know, so it is written out by hand; every text goes in escaped.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/win32.h"
#include "twain/image_info.h"

// As the pixel type: the record was filled from a DIB's header, and knows only size, resolution and depth.
inline constexpr int16_t kPixelTypeFromHeader = -1;

// Unlike DpiFromPelsPerMeter, it gives 0 for a header without a resolution.
int32_t WholeDpi(int32_t pelsPerMeter);
SImageInfo ImageInfoOfHeader(const BITMAPINFOHEADER& header);

// The objects "imageInfo" and "extendedImageInfo"; "{}" for a record that was never filled.
std::string GenerateImageInfoInJson(const SImageInfo& info, const SImageLayout& layout);
std::string GenerateExtImageInfoInJson(const SExtImageInfo& info);
