#include "handlers/capability_json.h"

#include <algorithm>
#include <set>

#include "client/twain_client.h"
#include "dispatch/json_converters.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/device_selection.h"
#include "handlers/network_scan.h"
#include "twain/cap_request.h"
#include "twain/constant_names.h"

namespace {

std::string Indented(const Json::Value& value) {
    return SerializeJson(value, JsonLayout::Indented);
}

std::set<TW_UINT16> ParseCapabilityIds(const Json::Value& ids) {
    std::set<TW_UINT16> parsed;
    for (const Json::Value& id : ids) {
        if (const std::optional<uint16_t> number = JsonToU16(id)) parsed.insert(*number);
    }
    return parsed;
}

std::string MakeFailedList(const CTwainClient& client, ErrorCode code) {
    const std::string message = SerializeJson(code == ErrorCode::Success ? "" : client.GetErrorStringOfCode(code));
    return FormatString(R"({"errorCode": %d,"errorString":%s, "response":[] })", ToInt(code), message.c_str());
}

// Why the device cannot be asked, or Success. A listing that a worker's death or its time-out cut short tells nothing
// of the device.
ErrorCode ReachDevice(CommandCall& call, Json::Value& device) {
    CTwainClient& client = call.client;
    const bool selected = client.IsSourceOpen() || DeviceSelect(call, device);
    if (!selected) LogDebug("DeviceSelect failed.");
    if (IsNetworkType(GetJsonDeviceType(device))) {
        if (selected) client.GetIfAllowScannerAccess();
        if (client.GetErrorCode() == ErrorCode::ScanDisallowed) return ErrorCode::ScanDisallowed;
    }
    if (selected) return ErrorCode::Success;
    return client.GetErrorCode() == ErrorCode::Timeout ? ErrorCode::Timeout : ErrorCode::SourceNotFound;
}

bool IsDescribedNetworkDevice(const Json::Value& device) {
    return IsNetworkType(GetJsonDeviceType(device)) && device["deviceInfo"].isObject();
}

std::string GetNetworkCapabilities(CommandCall& call, const Json::Value& device, const Json::Value& ids) {
    NetworkScanners scanners = NetworkScannersOf(call);
    const bool isWifiDirect = GetJsonDeviceType(device) == DeviceType::WifiDirect;
    if (isWifiDirect && !scanners.ConnectWifiDirectDevice(GetDeviceUuid(device))) {
        return MakeFailedList(call.client, ErrorCode::DeviceOffline);
    }

    Json::Value request;
    if (!ids.isNull()) request["capIds"] = ids;
    const std::string answer = scanners.AskDevice("getCapabilities", device["deviceInfo"], request);
    const std::string list = ParseJsonString(answer) ? answer : "[]";
    return FilterCapabilityResponse(ids, R"({"errorCode": 0,"errorString":"Successful", "response":)" + list + "}");
}

std::string GetSourceCapabilities(CTwainClient& client, const Json::Value& device, const Json::Value& ids) {
    if (!device.empty()) LogDebug("not done, deviceJson:%s", Indented(device).c_str());
    std::string list = client.GetCapabilities(ids.isNull() ? std::string() : SerializeJson(ids));
    if (list.empty()) return MakeFailedList(client, client.GetErrorCode());
    return FilterCapabilityResponse(ids, std::move(list));
}

// The complaint about a request that is not valid is written into it.
bool IsValidCapabilitySettings(Json::Value& request) {
    if (!request.isObject()) return false;
    const auto isValidEntry = [&](const Json::Value& entry) {
        return ValidateCapabilitySettings(request, entry).has_value();
    };
    const bool valid = ReadExceptionMode(request, request) && ValidateCapabilityArray(request) &&
                       std::ranges::all_of(std::as_const(request)["capabilities"], isValidEntry);
    RemoveNullJsonMembers(request);
    return valid;
}

SCapabilityResult SetNetworkCapabilities(CommandCall& call, const Json::Value& device, const Json::Value& settings) {
    Json::Value request;
    request["capabilities"] = settings;
    const std::string answer = NetworkScannersOf(call).AskDevice("setCapabilities", device["deviceInfo"], request);
    Log(LogLevel::Verbose, "kuv set capabilities return %s", answer.c_str());

    const ErrorCode code = ReadModuleOutcome(answer);
    std::optional<Json::Value> result = ParseJsonString(answer, JsonErrors::Quiet);
    if (!result) return {.code = code};
    std::string message = JsonText(*result, "errorString");
    return {std::move(*result), code, std::move(message)};
}

SCapabilityResult ApplyRequest(CommandCall& call, Json::Value& device, Json::Value request) {
    if (const ErrorCode code = ReachDevice(call, device); code != ErrorCode::Success) return {.code = code};
    if (!request.isObject()) return {.code = ErrorCode::InvalidValue};
    const std::optional<ExceptionMode> mode = ReadExceptionMode(request, request);
    if (!mode) {
        LogDebug("exception failed.");
        return {.code = ErrorCode::InvalidValue};
    }

    if (IsNetworkType(GetJsonDeviceType(device))) {
        if (!IsValidCapabilitySettings(request) && mode != ExceptionMode::Ignore) {
            return {std::move(request), ErrorCode::InvalidValue};
        }
        if (IsDescribedNetworkDevice(device)) return SetNetworkCapabilities(call, device, request);
    }
    Json::Value answer = call.client.SetCapabilities(request);
    return {std::move(answer), call.client.GetErrorCode(), {}, JsonLayout::Compact};
}

bool AsksNothing(const Json::Value& request) {
    const Json::Value& entries = JsonMember(request, "capabilities");
    return request.isObject() && (entries.isNull() || (entries.isArray() && entries.empty()));
}

}  // namespace

std::string GetCapabilitiesForDevice(CommandCall& call, Json::Value device, const Json::Value& ids) {
    if (const ErrorCode code = ReachDevice(call, device); code != ErrorCode::Success) {
        return MakeFailedList(call.client, code);
    }
    const bool cannotConnect = GetJsonDeviceType(device) == DeviceType::WifiDirect && GetDeviceUuid(device).empty();
    if (IsDescribedNetworkDevice(device) && !cannotConnect) return GetNetworkCapabilities(call, device, ids);
    return GetSourceCapabilities(call.client, device, ids);
}

SCapabilityResult SetCapabilitiesForDevice(CommandCall& call, Json::Value device, const Json::Value& request) {
    if (AsksNothing(request)) {
        Json::Value done;
        SetJsonError(done, ErrorCode::Success, "");
        return {std::move(done)};
    }
    SCapabilityResult result = ApplyRequest(call, device, request);
    if (result.code != ErrorCode::Success) {
        result.message = call.client.GetErrorStringOfCode(TwainCCToErrorCode(ToInt(result.code)));
    }
    return result;
}

std::string FilterCapabilityResponse(const Json::Value& ids, std::string list) {
    std::set<TW_UINT16> wanted = ParseCapabilityIds(ids);
    if (wanted.empty()) return list;
    std::optional<Json::Value> root = ParseJsonString(list);
    if (!root || !JsonMember(*root, "response").isArray()) return list;

    Json::Value response(Json::arrayValue);
    for (Json::Value& entry : (*root)["response"]) {
        const int32_t id = JsonInt(JsonMember(entry, "capability"), "value", -1);
        if (std::in_range<TW_UINT16>(id) && wanted.erase(static_cast<TW_UINT16>(id))) response.append(std::move(entry));
    }
    for (const TW_UINT16 id : wanted) {
        Json::Value& capability = response.append(Json::objectValue)["capability"];
        capability["value"] = id;
        capability["label"] = CapIdToName(id);
    }
    (*root)["response"] = std::move(response);
    return SerializeJson(*root);
}
