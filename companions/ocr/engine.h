// Tesseract. An engine takes long to start, so each is kept for the next call that wants its language. Any thread may
// call. Failures throw.
#pragma once

#include <corvantis/ocr.h>

#include <string>
#include <vector>

#include "page.h"
#include "raster/raster.h"

inline constexpr char kDefaultLanguage[] = "eng";

struct EngineData {
    std::string folder;
    std::string language;  // or several, joined by "+"

    bool operator==(const EngineData&) const = default;
};

PageText ReadUprightPage(const DibView& image, const EngineData& data, uint32_t layout = OCR_LAYOUT_AUTOMATIC);

// These two need the orientation data in the folder. Boxes are those of the image as it is, turned or not.
TextOrientation FindOrientation(const DibView& image, const std::string& folder);
PageText ReadTurnedPage(const DibView& image, const EngineData& data);

std::vector<std::string> ListLanguages(const std::string& folder);
const char* EngineVersion();

// Frees the engines that are being kept.
void ReleaseEngines();
