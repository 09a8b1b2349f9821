#include "rest/barcode_request.h"

#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/string_utils.h"

namespace {

constexpr char kDefaultTemplate[] = "coverage";

constexpr std::pair<std::string_view, std::string_view> kTemplates[] = {
    {"coverage", R"({"ImageParameter": {
        "Name": "BestCoverage",
        "BarcodeFormatIds_2": ["BF2_POSTALCODE", "BF2_DOTCODE"],
        "DeblurLevel": 9,
        "ExpectedBarcodesCount": 512,
        "ScaleDownThreshold": 100000,
        "LocalizationModes": [{"Mode": "LM_CONNECTED_BLOCKS"}, {"Mode": "LM_SCAN_DIRECTLY"}, {"Mode": "LM_STATISTICS"},
                              {"Mode": "LM_LINES"}, {"Mode": "LM_STATISTICS_MARKS"}],
        "GrayscaleTransformationModes": [{"Mode": "GTM_ORIGINAL"}, {"Mode": "GTM_INVERTED"}]}})"},
    {"speed", R"({"ImageParameter": {
        "Name": "BestSpeed",
        "BarcodeFormatIds_2": ["BF2_POSTALCODE", "BF2_DOTCODE"],
        "DeblurLevel": 3,
        "ExpectedBarcodesCount": 512,
        "LocalizationModes": [{"Mode": "LM_SCAN_DIRECTLY"}],
        "TextFilterModes": [{"MinImageDimension": 262144, "Mode": "TFM_GENERAL_CONTOUR"}]}})"},
    {"balance", R"({"ImageParameter": {
        "Name": "Balance",
        "BarcodeFormatIds_2": ["BF2_POSTALCODE", "BF2_DOTCODE"],
        "DeblurLevel": 5,
        "ExpectedBarcodesCount": 512,
        "LocalizationModes": [{"Mode": "LM_CONNECTED_BLOCKS"}, {"Mode": "LM_STATISTICS"}]}})"},
};

std::string BuildBarcodeRequest(const std::string& imageUrl, const Json::Value& moduleSettings) {
    constexpr int kLeadingParameter = 4000;  // the module expects it before the URL
    Json::Value request;
    request["initSettingsContent"] = moduleSettings;
    request["method"] = "ReadBarcode";
    request["parameter"].append(kLeadingParameter);
    request["parameter"].append(imageUrl);
    request["parameter"].append("");
    return SerializeJson(request);
}

int StoreReaderResult(const char* text, uint32_t length, void* result) {
    if (!text || !result) return -1;
    static_cast<std::string*>(result)->assign(text, length);
    return 0;
}

}  // namespace

std::optional<Json::Value> ResolveBarcodeSettings(const Json::Value& settings) {
    if (!settings.isNull() && !settings.isString()) return settings;
    const std::string text = settings.isNull() ? kDefaultTemplate : settings.asString();
    for (const auto& [name, content] : kTemplates) {
        if (StringEquals(text, name, Case::Insensitive)) return ParseJsonString(content);
    }
    std::optional<Json::Value> parsed = ParseJsonString(text);
    return parsed && parsed->isObject() ? parsed : std::nullopt;
}

std::string AskBarcodeModule(const HostConnection& connection, const std::string& imageUrl,
                             const Json::Value& moduleSettings) {
    const HostFunctions& host = connection.functions;
    if (!host.moduleCallEx) return {};

    const std::string request = BuildBarcodeRequest(imageUrl, moduleSettings);
    const HostModuleRequest record{.request = request.c_str(),
                                   .browserType = connection.browserType,
                                   .origin = connection.origin.c_str(),
                                   .sendBack = reinterpret_cast<void*>(connection.send),
                                   .reserved = 0,
                                   .fetch = host.fetch,
                                   .uploadMap = host.uploadMap,
                                   .moduleCall = host.moduleCall,
                                   .moduleCallEx = host.moduleCallEx};
    std::string answer;
    host.moduleCallEx(kCompanionModuleAlias, nullptr, "readBarcode", reinterpret_cast<const char*>(&record),
                      sizeof record, StoreReaderResult, &answer);
    return answer;
}
