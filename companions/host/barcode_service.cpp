#include "host/barcode_service.h"

#include <corvantis/barcode.h>

#include "addons/module_answer.h"
#include "addons/recognition_results.h"
#include "foundation/base64.h"
#include "foundation/error_code.h"
#include "foundation/handles.h"
#include "foundation/json_members.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"

namespace {

constexpr char kModuleName[] = "HalvorineBarcodeReaderx64.dll";
constexpr uint32_t kMaxBarcodes = 512;
constexpr uint32_t kAllFormats = 0;
constexpr int32_t kToTheEdge = -1;

constexpr std::pair<BarcodeFormat, const char*> kFormatNames[] = {
    {BARCODE_CODABAR, "CODABAR"}, {BARCODE_CODE_39, "CODE_39"},
    {BARCODE_CODE_93, "CODE_93"}, {BARCODE_CODE_128, "CODE_128"},
    {BARCODE_EAN_8, "EAN_8"},     {BARCODE_EAN_13, "EAN_13"},
    {BARCODE_ITF, "ITF"},         {BARCODE_QR_CODE, "QR_CODE"},
    {BARCODE_DATABAR, "DATABAR"}, {BARCODE_DATABAR_EXPANDED, "DATABAR_EXPANDED"},
    {BARCODE_UPC_A, "UPC_A"},     {BARCODE_UPC_E, "UPC_E"},
};

Json::Value Failure(ErrorCode code, const std::string& description) {
    Json::Value answer;
    answer["exception"] = ToInt(code);
    answer["description"] = description;
    return answer;
}

GlobalBlock FetchDib(const HostModuleRequest& request) {
    const Json::Value parameters = ParseJsonObject(request.request ? request.request : "")["parameter"];
    if (!request.fetch || !parameters.isArray() || !parameters[1].isString()) return {};

    std::string origin = request.origin ? request.origin : "";
    HostImageRecord record{.data = origin.data(), .size = static_cast<uint32_t>(origin.size())};
    uint32_t type = HostImageOriginal;
    const bool fetched = request.fetch("http", "kvt", parameters[1].asCString(), &record, &type) > 0;
    return GlobalBlock::Adopt(fetched ? record.data : nullptr);
}

Json::Value ToJson(const SBarcode& barcode) {
    Json::Value result;
    result["format"] = barcode.format;
    for (const auto& [format, name] : kFormatNames) {
        if (format == barcode.format) result["formatName"] = name;
    }
    result["text"] = barcode.content;
    result["bytes"] = Base64EncodeString(barcode.content);
    for (const SBarcodePoint& point : barcode.points) {
        Json::Value& corner = result["points"].append(Json::objectValue);
        corner["x"] = static_cast<int>(point.x);
        corner["y"] = static_cast<int>(point.y);
    }
    return result;
}

Json::Value ReadBarcodes(const HostModuleRequest& request) {
    const std::string path = GetThisModuleFolder() + kModuleName;
    const UniqueModule module(::LoadLibraryW(ToWidePath(path).c_str()));
    const auto search = module ? GetModuleEntry<decltype(&Search)>(module.get(), "Search") : nullptr;
    if (!search) return Failure(ErrorCode::BarcodeFailed, FormatString("Failed to load %s.", kModuleName));
    const GlobalBlock dib = FetchDib(request);
    if (!dib) return Failure(ErrorCode::NoImage, "There is no image.");

    uint32_t size = 0;
    const GlobalBlock found =
        GlobalBlock::Adopt(search(dib.data(), static_cast<uint32_t>(dib.size()), BARCODE_SOURCE_DIB, 0, 0, kToTheEdge,
                                  kToTheEdge, kAllFormats, &size, kMaxBarcodes));
    if (found && size == 0) return Failure(ErrorCode::BarcodeFailed, std::string(FixedText(AsText(found))));

    Json::Value answer;
    Json::Value& results = answer["textResults"] = Json::arrayValue;
    for (const SBarcode& barcode : ReadModuleAnswer<SBarcode>(found, size)) {
        results.append(ToJson(barcode));
    }
    return answer;
}

}  // namespace

std::string AnswerBarcodeRequest(const HostModuleRequest& request) {
    return SerializeJson(ReadBarcodes(request));
}
