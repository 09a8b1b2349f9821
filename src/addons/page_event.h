// What the codec and PDF fronts tell their owner while they work. The handler runs on the calling thread, inside the
// module's entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/error_code.h"
#include "foundation/global_block.h"

enum class PageEventKind : int32_t {
    Progress = 0,      // total, index, sourceKind
    PdfPageImage = 1,  // total, index, rotation, data, dataType, pageWidth, pageHeight, sourceKind
    DecodedPage = 2,   // dib, sourceKind
    PdfSource = 3,     // data, sourceKind, password, hasAnnotations
};

// The source kind of a PDF page image that the module took out of the document instead of rendering it.
inline constexpr int32_t kSourceKindPdfImage = 5001;

struct SPageRecord {
    int32_t total = 0;                      // pages or images of the operation
    int32_t index = 0;                      // from 0
    ErrorCode result = ErrorCode::Success;  // the handler refuses a page with anything else, and gets no more
    int32_t rotation = 0;
    GlobalBlock dib;  // the handler's to move out
    ByteView data;    // valid during the call only
    int32_t dataType = 0;
    int32_t pageWidth = 0;  // in whole points
    int32_t pageHeight = 0;
    int32_t sourceKind = 0;  // an ImageFileType (Undetected for raw pixels) or kSourceKindPdfImage
    std::string password;
    bool hasAnnotations = false;  // which the page images leave out
};

using PageHandler = std::function<void(SPageRecord& record, PageEventKind kind)>;
