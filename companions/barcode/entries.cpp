/*
 * Exposes the barcode search as C functions that return one allocated block, or null when nothing
 * was found. ReadBarcode only forwards to Search. A block with a size of 0 carries an error text,
 * because the size is set only after the results have been packed.
 */
#include <corvantis/barcode.h>

#include "raster/barrier.h"
#include "scanner.h"

namespace {

constexpr int32_t kFailed = -1;

// Puts the text and its terminator in the same block that would have held the results.
int32_t KeepErrorText(void* answer, int32_t, const char* text) {
    *static_cast<GlobalBlock*>(answer) = GlobalBlock::CopyOf(AsBytes({text, std::strlen(text) + 1}));
    return 0;
}

}  // namespace

void* Search(const void* dib, uint32_t size, uint16_t, int32_t left, int32_t top, int32_t right, int32_t bottom,
             uint32_t formats, uint32_t* answerSize, uint32_t maxCount) {
    if (!answerSize) return nullptr;
    *answerSize = 0;
    GlobalBlock answer;
    RunGuarded({KeepErrorText, &answer}, kFailed, [&] {
        std::vector<SBarcode> barcodes = FindBarcodes(ViewRaster(dib, size), {left, top, right, bottom}, formats);
        // FindBarcodes sorts from top to bottom, so the cut keeps the uppermost codes.
        if (barcodes.size() > maxCount) barcodes.resize(maxCount);
        if (barcodes.empty()) return;
        answer = PackRecord(barcodes);
        if (!answer) throw std::bad_alloc();
        *answerSize = static_cast<uint32_t>(answer.size());
    });
    return answer.release();
}

void* ReadBarcode(const void* dib, uint32_t size, uint16_t source, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, uint32_t formats, uint32_t* answerSize, uint32_t maxCount) {
    return Search(dib, size, source, left, top, right, bottom, formats, answerSize, maxCount);
}
