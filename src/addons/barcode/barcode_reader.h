// CBarcodeReader: the front of the barcode module, of either generation (<corvantis/barcode.h>). Make one on the stack
// for a read. Finding nothing is a success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addons/addon_base.h"
#include "addons/addon_result.h"
#include "addons/recognition_results.h"
#include "imaging/image.h"

// Only the generation with Search or ReadBarcode heeds it.
struct SBarcodeQuery {
    static constexpr uint32_t kDefaultCount = UINT32_MAX;

    RECT region = kWholeImage;
    uint32_t formats = 0;
    uint32_t maxCount = kDefaultCount;  // for each page
};

// Our format code for a format bit of the KQZ_ generation; -3 for one that has none.
int32_t MapBarcodeFormat(int32_t moduleBit);

class CBarcodeReader : public CAddOnBase {
public:
    using Result = AddOnResult<std::vector<SBarcode>>;

    CBarcodeReader() : CAddOnBase(AddOnType::Barcode) {}

    // Both fail with BarcodeFailed, and then GetErrorString() says why, or with the reason why a page cannot be had.
    Result ReadDib(ByteView dib, const SBarcodeQuery& query);
    // Every page of an image file or a PDF.
    Result ReadFile(const std::string& path, const std::string& pdfPassword, const SBarcodeQuery& query);

private:
    struct Entries;

    bool SearchPage(const Entries& entries, ByteView dib, uint16_t source, const SBarcodeQuery& query,
                    std::vector<SBarcode>& found);
    template <class Decode>
    Result ReadBarcodeWithLibrary(const Entries& entries, Decode decode);
    Result Fail(std::string text);
};
