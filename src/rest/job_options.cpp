#include "rest/job_options.h"

#include <algorithm>

#include "foundation/json_members.h"
#include "foundation/log.h"
#include "twain/twain_base.h"

namespace {

// The fourth of the events that a worker forwards by default.
constexpr uint32_t kPostAllTransfersEvent = 0x8;

bool IsAbsentOr(const Json::Value& object, const char* name, Json::ValueType type) {
    return !object.isMember(name) || object[name].type() == type;
}

bool HasValidTypes(const Json::Value& body) {
    static constexpr std::pair<const char*, Json::ValueType> kStrictMembers[] = {
        {"device", Json::stringValue}, {"output", Json::objectValue}, {"settings", Json::stringValue},
        {"caps", Json::objectValue},   {"config", Json::objectValue}, {"checkFeederLoaded", Json::booleanValue},
    };
    const auto isValid = [&](const auto& member) { return IsAbsentOr(body, member.first, member.second); };
    return std::ranges::all_of(kStrictMembers, isValid) && IsAbsentOr(body["output"], "document", Json::objectValue);
}

void ReadSeconds(const Json::Value& body, const char* name, uint32_t& milliseconds) {
    if (body[name].isUInt()) milliseconds = SecondsToMs(body[name].asUInt());
}

std::optional<DocumentAccess> ReadOutputDocument(const SRestfulAPIRequest& request, const Json::Value& output) {
    if (!output.isMember("document")) return std::nullopt;
    const Json::Value& document = output["document"];
    return DocumentAccess{FirstText(document, "uid").value_or(""),
                          FirstText(document, "password").value_or(request.Header(kDocumentPasswordHeader))};
}

Json::Value BuildAcquisitionOptions(const SRestfulAPIRequest& request, const Json::Value& body, bool requestFocus) {
    Json::Value options = body["config"];
    if (!options.isMember("IfShowUI")) options["IfShowUI"] = false;

    uint32_t transferOptions = TransferOption::kPreAllTransfersEvent | kPostAllTransfersEvent;
    if (JsonFlag(options, "IfGetImageInfo", true)) transferOptions |= TransferOption::kKeepImageInfo;
    if (!requestFocus) transferOptions |= TransferOption::kKeepForeground;
    options["EnableEvents"] = static_cast<int32_t>(transferOptions);

    if (request.IsLegacy() || body.isMember("checkFeederLoaded")) {
        options["CheckFeederLoaded"] = JsonFlag(body, "checkFeederLoaded", true);
    }
    options["IfCloseSourceAfterAcquire"] = true;
    return options;
}

}  // namespace

std::optional<JobOptions> ReadJobOptions(const SRestfulAPIRequest& request, const Json::Value& body) {
    if (!HasValidTypes(body)) return std::nullopt;

    JobOptions options;
    if (body.isMember("device")) {
        options.device = ParseJsonObject(body["device"].asString());
        if (options.device.empty()) {
            LogDebug("unknown request device");
            return std::nullopt;
        }
    }
    if (body["webviewuid"].isString()) options.webviewUid = body["webviewuid"].asString();
    options.autoRun = JsonFlag(body, "autoRun", options.autoRun);
    options.requireWebsocket = JsonFlag(body, "requireWebsocket", options.requireWebsocket);
    options.requestFocus = JsonFlag(body, "requestFocusForScanningUI", options.requestFocus);

    if (request.timeoutMs != 0) options.scannerFailureTimeoutMs = request.timeoutMs;
    ReadSeconds(body, "timeout", options.scannerFailureTimeoutMs);
    ReadSeconds(body, "scannerFailureTimeout", options.scannerFailureTimeoutMs);
    ReadSeconds(body, "jobTimeout", options.jobTimeoutMs);

    options.output = ReadOutputDocument(request, body["output"]);
    options.settings = JsonText(body, "settings");
    options.caps = body["caps"];
    options.acquisition = BuildAcquisitionOptions(request, body, options.requestFocus);
    return options;
}
