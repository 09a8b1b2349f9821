// Tells a scanned page from one that must be rendered, by reading its content without drawing it. Whatever is in doubt
// counts as graphics: rendering is always right, extraction only exact and fast.
#pragma once

#include <optional>

#include <qpdf/QPDFMatrix.hh>

#include "pdf/page_facts.h"

namespace pdf {

struct PlacedImage {
    QPDFObjectHandle stream;
    QPDFMatrix matrix;  // from the unit square to the page; keeps the edges parallel to the page's
    bool fillsPage = false;
};

struct PageContent {
    bool showsText = false;      // the invisible text of a recognised scan does not count
    bool showsGraphics = false;  // paths, form fields, a second image, or an image that is cut, tilted or blended
    std::optional<PlacedImage> image;

    // Nothing, or one plain image.
    bool IsPlain() const { return !showsText && !showsGraphics; }
};

PageContent AnalysePage(Page page);

}  // namespace pdf
