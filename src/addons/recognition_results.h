// What the barcode and OCR modules find, in the layout in which they answer and in which it travels from the worker
// (<corvantis/barcode.h>, <corvantis/ocr.h>). Texts may hold any bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record_fields.h"

struct SBarcodePoint {
    float x = 0;
    float y = 0;

    static bool Fields(auto& io, auto& self) { return io(self.x, self.y); }
};

struct SBarcode {
    int32_t format = 0;
    std::string content;
    std::vector<SBarcodePoint> points;

    static bool Fields(auto& io, auto& self) { return io(self.format, fields::Sized(self.content), self.points); }
};

struct SOcrRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    static bool Fields(auto& io, auto& self) { return io(self.left, self.top, self.right, self.bottom); }
};

struct SOcrWord {
    std::string text;
    std::string fontName;
    SOcrRect rect;
    int32_t fontSize = 0;

    static bool Fields(auto& io, auto& self) {
        return io(fields::Sized(self.text), fields::Sized(self.fontName), self.rect, self.fontSize);
    }
};

struct SOcrLine {
    SOcrRect rect;
    std::vector<SOcrWord> words;

    static bool Fields(auto& io, auto& self) { return io(self.rect, self.words); }
};

using OcrPage = std::vector<SOcrLine>;
using OcrPageSet = std::vector<OcrPage>;  // the pages of one file

struct SOcrResult {
    std::vector<OcrPageSet> pageSets;
    GlobalBlock document;  // text or PDF

    static bool Fields(auto& io, auto& self) { return io(self.pageSets, self.document); }
};
