// Extended image information in the form that the reply record gives it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record_fields.h"
#include "twain/image_info.h"

struct SExtInfoRecord {
    struct SBarcodeText {
        char text[SScannedBarcode::kMaxText + 1];
        uint32_t length;

        static bool Fields(auto& io, auto& self) { return io(fields::Raw(self.text), self.length); }
    };

    static SExtInfoRecord From(const SExtImageInfo& info);
    // What a column or the stream lacks is left out.
    SExtImageInfo ToInfo() const;

    bool valid = false;
    std::vector<SBarcodeText> barcodeTexts;
    // A u32 for each barcode: x, y, type, confidence, rotation, text length, and a spare one.
    std::array<std::vector<uint8_t>, 7> barcodeColumns;
    uint16_t magType = TWMD_INVALID;
    std::string magData;
    // The other items, one after another: name, u32 count, u32 kind, then the values.
    std::vector<uint8_t> stream;
};
