#pragma once

#include <qpdf/QPDF.hh>

#include "pdf/settings.h"

namespace pdf {

// Gives a new document its information and, for PDF/A, the same as XMP and an sRGB output intent.
void AddMetadata(QPDF& document, const DocumentSettings& settings);

}  // namespace pdf
