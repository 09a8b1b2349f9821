// What the settings of a PDF save mean for each page: its size, its text, and whether it comes from a kept PDF.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addons/pdf_front.h"
#include "foundation/win32.h"
#include "imaging/natural_size.h"

// In points.
struct PdfPageLayout {
    SizeInPoints page;
    SizeInPoints image;
    double imageX = 0;  // from the page's lower-left corner
    double imageY = 0;
};

struct KeptPdfSource {
    std::string password;
    int32_t totalPages = 0;
    bool deleteAnnotations = false;
    std::vector<int32_t> pages;      // in the source
    std::vector<int32_t> positions;  // of the same pages in the output
};

struct PdfSavePlan {
    PdfSavePlan(size_t imageCount, const PdfSaveOptions& options);

    // An image is fitted into the paper and centred; without paper it is the page.
    PdfPageLayout LayOutPage(const BITMAPINFOHEADER& image) const;

    // Whether the output would be the one kept source again, so that its bytes can stand for it.
    bool IsCopyOfSource() const;

    size_t imageCount;
    std::optional<SizeInPoints> paper;
    bool isPdfA = false;
    bool isEncrypted = false;
    std::map<int32_t, std::string> ocrTexts;  // by position
    std::set<int32_t> keptPositions;
    std::map<std::string, KeptPdfSource> keptSources;  // by the name of the kept PDF
};
