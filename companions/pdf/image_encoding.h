// A DIB as an image of a PDF, coded by its depth and the document's settings.
#pragma once

#include <qpdf/QPDF.hh>

#include "pdf/settings.h"
#include "pdf/spool.h"

namespace pdf {

// The image is coded at once; the spool holds the result for the new stream.
QPDFObjectHandle EncodeImage(QPDF& document, const DibView& image, const DocumentSettings& settings, Spool& spool);

}  // namespace pdf
