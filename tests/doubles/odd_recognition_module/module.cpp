// Stands in for each of the recognition modules. It lacks an entry of most, repeats what it was given, and claims more
// than its answers hold.
#include <corvantis/barcode.h>
#include <corvantis/ocr.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "foundation/win32.h"

namespace {

constexpr uint32_t kFarTooMany = 0x7FFFFFFF;

void* Block(std::initializer_list<uint32_t> numbers, const std::string& text) {
    const size_t size = numbers.size() * sizeof(uint32_t);
    auto* block = static_cast<char*>(::GlobalAlloc(GMEM_FIXED, size + text.size()));
    std::memcpy(block, numbers.begin(), size);
    text.copy(block + size, text.size());
    return block;
}

template <class... Numbers>
std::string Listed(Numbers... numbers) {
    return ((' ' + std::to_string(numbers)) + ...);
}

}  // namespace

// A page of width 1 holds nothing, and one of width 2 is an error. The format of any other's barcode is its width, or
// the version of a build that has one.
void* ReadBarcode(const void* dib, uint32_t, uint16_t source, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t formats, uint32_t* answerSize, uint32_t maxCount) {
    const uint32_t width = static_cast<const BITMAPINFOHEADER*>(dib)->biWidth;
    if (width == 1) return nullptr;
    *answerSize = width == 2 ? 0 : kFarTooMany;
#ifdef MODULE_VERSION
    const uint32_t format = MODULE_VERSION;
#else
    const uint32_t format = width;
#endif
    return Block({kFarTooMany, format, kFarTooMany}, Listed(source, left, top, right, bottom, formats, maxCount));
}

void* OCRMemory4(uint32_t, const void*, const uint64_t* fileSize, uint64_t* documentSize, void** tree,
                 uint32_t* treeSize, const char*, uint32_t format, const char*, const char* language, uint32_t layout,
                 const char* optionText, uint32_t optionA, uint32_t optionD, double, int32_t, int32_t) {
    if (*fileSize == 0) return nullptr;
    *tree = Block({kFarTooMany, kFarTooMany, kFarTooMany, 1, 2, 3, 4, kFarTooMany, kFarTooMany}, "cut");
    *treeSize = kFarTooMany;
    *documentSize = kFarTooMany;
    return Block({}, std::string(language) + ' ' + optionText + Listed(optionA, layout, format, optionD));
}

const char* Recognize(const char* request, OcrProProgressCallback progress, void* context) {
    for (const char* report : {R"({"FileIndex": 1, "FileCount": "2"})", "no JSON", R"({"FileIndex": []})"}) {
        if (progress(report, context) != 1) return nullptr;
    }
    return *request ? request : nullptr;
}

void Init(const PredictorSetup*) {}
void Destroy() {}
