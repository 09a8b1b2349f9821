// The document of a recognition, put together page by page. Failures throw.
#pragma once

#include <memory>

#include "page.h"
#include "raster/raster.h"

class ResultDocument {
public:
    // `format` is an OcrDocumentFormat.
    static std::unique_ptr<ResultDocument> Create(uint32_t format);
    virtual ~ResultDocument() = default;

    virtual void AddPage(const DibView& image, const PageText& text) = 0;
    // A true block, also when it is empty.
    virtual GlobalBlock Finish() = 0;
};
