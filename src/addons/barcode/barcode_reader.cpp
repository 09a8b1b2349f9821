#include "addons/barcode/barcode_reader.h"

#include <corvantis/barcode.h>
#include <json/value.h>

#include <span>

#include "addons/module_answer.h"
#include "addons/module_entry.h"
#include "foundation/json.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"

struct CBarcodeReader::Entries {
    ModuleUse module;
    MODULE_ENTRY(Search);
    MODULE_ENTRY(ReadBarcode);
    MODULE_ENTRY(KQZ_CreateInstance);
    MODULE_ENTRY(KQZ_DestroyInstance);
    MODULE_ENTRY(KQZ_DecodeDIB);
    MODULE_ENTRY(KQZ_DecodeFile);
    MODULE_ENTRY(KQZ_GetAllTextResults);
    MODULE_ENTRY(KQZ_FreeTextResults);
    MODULE_ENTRY(KQZ_GetErrorString);

    auto SingleEntry() const { return Search ? Search : ReadBarcode; }

    bool HasLibrary() const {
        return KQZ_CreateInstance && KQZ_DestroyInstance && KQZ_DecodeDIB && KQZ_DecodeFile && KQZ_GetAllTextResults &&
               KQZ_FreeTextResults && KQZ_GetErrorString;
    }
};

namespace {

constexpr uint32_t kBarcodesPerPage = 240;
constexpr int32_t kUnknownFormat = -3;
constexpr char kNoTemplate[] = "";

constexpr std::pair<int32_t, int32_t> kFormatOfModuleBit[] = {
    {0x1, 4},      {0x2, 16},      {0x4, 8},        {0x8, 2},          {0x10, 256},       {0x20, 128},     {0x40, 64},
    {0x80, 16384}, {0x100, 32768}, {0x200, 131072}, {0x2000000, 1024}, {0x4000000, 2048}, {0x8000000, 32},
};

std::string PdfReadOptionsFor(const std::string& password) {
    Json::Value options;
    options["convertMode"] = 1;
    options["password"] = password;
    options["renderOptions"]["renderAnnotations"] = true;
    return SerializeJson(options);
}

SBarcode ToBarcode(const KQZ_TextResult& result) {
    SBarcode barcode{.format = MapBarcodeFormat(result.format)};
    if (result.text) {
        barcode.content = result.text;
    } else if (result.bytes && result.byteCount > 0) {
        barcode.content.assign(result.bytes, result.bytes + result.byteCount);
    }
    for (size_t i = 0; i < std::size(result.corners); i += 2) {
        barcode.points.push_back({static_cast<float>(result.corners[i]), static_cast<float>(result.corners[i + 1])});
    }
    return barcode;
}

}  // namespace

int32_t MapBarcodeFormat(int32_t moduleBit) {
    for (const auto& [bit, format] : kFormatOfModuleBit) {
        if (bit == moduleBit) return format;
    }
    return kUnknownFormat;
}

CBarcodeReader::Result CBarcodeReader::ReadDib(ByteView dib, const SBarcodeQuery& query) {
    if (!DibView::Of(dib)) return {ErrorCode::ValueOutOfRange};

    LetIdleThreadsSleep();
    const Entries entries{LoadAddOnModule().handle};
    if (!entries.SingleEntry()) {
        return ReadBarcodeWithLibrary(
            entries, [&](KQZ_Instance* instance) { return entries.KQZ_DecodeDIB(instance, dib.data(), kNoTemplate); });
    }
    Result result;
    if (!SearchPage(entries, dib, BARCODE_SOURCE_DIB, query, result.value)) return {ErrorCode::BarcodeFailed};
    return result;
}

CBarcodeReader::Result CBarcodeReader::ReadFile(const std::string& path, const std::string& pdfPassword,
                                                const SBarcodeQuery& query) {
    LetIdleThreadsSleep();
    const Entries entries{LoadAddOnModule().handle};
    if (!entries.SingleEntry()) {
        return ReadBarcodeWithLibrary(entries, [&](KQZ_Instance* instance) {
            return entries.KQZ_DecodeFile(instance, path.c_str(), kNoTemplate);
        });
    }

    CImageOperator pages;
    if (!pages.LoadImage(path, ImageFileType::ByExtension, PdfReadOptionsFor(pdfPassword))) {
        return {pages.GetErrorCode()};
    }
    Result result;
    for (const int32_t number : pages.GetImageIdList()) {
        const SharedDib dib = pages.GetCurrentDibData(number);
        if (!dib) return {ErrorCode::LowMemory};
        if (!SearchPage(entries, *dib, BARCODE_SOURCE_FILE, query, result.value)) return {ErrorCode::BarcodeFailed};
    }
    return result;
}

bool CBarcodeReader::SearchPage(const Entries& entries, ByteView dib, uint16_t source, const SBarcodeQuery& query,
                                std::vector<SBarcode>& found) {
    const auto [left, top, right, bottom] = query.region;
    const uint32_t maxCount = query.maxCount == SBarcodeQuery::kDefaultCount ? kBarcodesPerPage : query.maxCount;
    uint32_t size = 0;
    const GlobalBlock answer =
        GlobalBlock::Adopt(entries.SingleEntry()(dib.data(), static_cast<uint32_t>(dib.size()), source, left, top,
                                                 right, bottom, query.formats, &size, maxCount));
    if (!answer || size == 0) {
        SetErrorString("Nothing found");
        return !answer;  // a block without a size holds an error text
    }
    std::ranges::move(ReadModuleAnswer<SBarcode>(answer, size), std::back_inserter(found));
    return true;
}

template <class Decode>
CBarcodeReader::Result CBarcodeReader::ReadBarcodeWithLibrary(const Entries& entries, Decode decode) {
    if (!entries.module) return Fail(FormatString("Failed to load %s. The file is missing.", GetFullPath().c_str()));
    if (!entries.HasLibrary()) return Fail("Failed to GetProcAddress Barcode");

    KQZ_Instance* const instance = entries.KQZ_CreateInstance();
    if (!instance) return {ErrorCode::LowMemory};
    KQZ_TextResults* results = nullptr;
    const ScopeExit release([&] {
        if (results) entries.KQZ_FreeTextResults(&results);
        entries.KQZ_DestroyInstance(instance);
    });

    int32_t status = decode(instance);
    if (status == 0) status = entries.KQZ_GetAllTextResults(instance, &results);
    if (status != 0) {
        const char* reason = entries.KQZ_GetErrorString(status);
        return Fail(FormatString("Failed to read barcode %s", reason ? reason : ""));
    }

    Result found;
    if (results && results->results && results->count > 0) {
        std::ranges::transform(std::span(results->results, results->count), std::back_inserter(found.value), ToBarcode);
    }
    return found;
}

CBarcodeReader::Result CBarcodeReader::Fail(std::string text) {
    SetErrorString(std::move(text));
    return {ErrorCode::BarcodeFailed};
}
