#pragma once

#include <vector>

#include "addons/recognition_results.h"
#include "raster/raster.h"

// The barcodes in a region of the page, as <corvantis/barcode.h> describes all three. Failures throw.
std::vector<SBarcode> FindBarcodes(const DibView& page, RECT region, uint32_t formats);
