// Takes the image of a scanned page out as it is stored: with its own pixels, depth and resolution.
#pragma once

#include "pdf/page_content.h"
#include "raster/raster.h"

namespace pdf {

// Whether the image's colours and coding are among those that ExtractImage knows. Nothing is decoded.
bool CanExtractImage(QPDFObjectHandle image);

// The image, turned as the page shows it. Throws RasterError when it is unknown, damaged or too large.
NewDib ExtractImage(Page page, const PlacedImage& image);

}  // namespace pdf
