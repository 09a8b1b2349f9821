// What a page can set about loading and saving. An operation takes one copy as it starts, so a change on another
// thread never reaches it half-way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imageio/pdf_info.h"
#include "imageio/pdf_read_options.h"

// A slot is in use when it has both a tag and a value.
struct STiffCustomTag {
    uint32_t tag = 0;
    std::vector<uint8_t> value;

    bool InUse() const { return tag != 0 && !value.empty(); }
    static bool Fields(auto& io, auto& self) { return io(self.tag, self.value); }
};

struct SOperatorSettings {
    static constexpr size_t kTiffTagSlots = 32;
    static constexpr uint16_t kQualityNotSet = 0xFFFF;

    bool showFileDialog = false;  // ask the user for the path of every load and save
    bool showProgressBar = false;
    bool asyncOperation = false;  // transfers and background runs return at once
    std::string fileExtensionPolicy = "enforce";

    uint16_t jpegQuality = 80;

    uint32_t tiffCompression = 0;  // a value of TIFF's Compression tag; 0 suits each page's depth
    bool tiffMultiPage = false;    // saves append to an existing file
    std::array<STiffCustomTag, kTiffTagSlots> tiffTags;

    uint32_t pdfCompression = 0;
    uint16_t pdfJpegQuality = kQualityNotSet;
    SPdfInfo pdfInfo;
    std::string pdfSaveSettings;  // JSON; while it is empty, the three values above stand in for it
    PdfReadOptions pdfRead;

    // Module files that the page chose; empty for the default ones.
    std::string pdfDllPath;
    std::string ocrDllPath;
    std::string ocrProDllPath;
};
