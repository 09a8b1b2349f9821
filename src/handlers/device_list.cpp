#include "handlers/device_list.h"

#include <atomic>

#include "client/twain_client.h"
#include "dispatch/parameters.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/device_selection.h"
#include "handlers/token_rights.h"

namespace {

constexpr uint32_t kAllButWifiDirect = ToInt(DeviceType::Twain) | ToInt(DeviceType::Wia) | ToInt(DeviceType::Twain64) |
                                       ToInt(DeviceType::Ica) | ToInt(DeviceType::Sane) | ToInt(DeviceType::Escl) |
                                       ToInt(DeviceType::WiaTwain);
constexpr uint32_t kLookupTimeout = 30;

struct SDeviceListState {
    std::atomic<bool> refreshSources = true;
};

Json::Value EncodeJsonStringMembers(Json::Value device) {
    if (!device.isObject()) return device;
    for (Json::Value& member : device) {
        if (member.isString()) member = AnsiToUtf8Base64(member.asString());
    }
    return device;
}

void AppendNetworkDevices(CommandCall& call, const SSourcesQuery& query, Json::Value& devices) {
    const auto append = [&devices](const Json::Value& found) {
        for (const Json::Value& device : found) {
            devices.append(EncodeJsonStringMembers(device));
        }
    };
    NetworkScanners scanners = NetworkScannersOf(call);
    if (HasDeviceType(query.typeMask, DeviceType::Escl)) {
        const bool expired = call.task.State<SDeviceListState>().refreshSources.exchange(false);
        append(scanners.ListEsclDevices({query.esclServices, expired || query.refresh, query.esclTimeout}));
    }
    if (HasDeviceType(query.typeMask, DeviceType::WifiDirect)) append(scanners.ListWifiDirectDevices());
}

// After the mask and the two flags come a count, so many service names, and the time-out.
SSourcesQuery ReadSourcesQuery(const std::vector<Json::Value>& parameters) {
    SSourcesQuery query{.typeMask = JsonToU32(parameters[0]).value_or(0),
                        .refresh = JsonToBool(parameters[1]).value_or(false),
                        .strict = JsonToBool(parameters[2]).value_or(false)};
    if (query.typeMask == 0) {
        LogDebug("no device type, use all");
        query.typeMask = kAllButWifiDirect;
    }

    constexpr size_t kFirstService = 4;
    if (parameters.size() < kFirstService) return query;
    const size_t end = kFirstService + JsonToU32(parameters[kFirstService - 1]).value_or(0);
    if (parameters.size() < end) return query;
    for (size_t i = kFirstService; i < end; ++i) {
        if (const auto service = GetJsonText(parameters[i])) query.esclServices.push_back(*service);
    }
    if (end < parameters.size()) query.esclTimeout = JsonToU32(parameters[end]).value_or(0);
    return query;
}

}  // namespace

std::string GetSourcesJson(CommandCall& call, const SSourcesQuery& query) {
    if (!call.client.GetIfAllowScannerAccess()) return "[]";

    const SDeviceList local =
        call.client.GetDeviceList({.typeMask = query.typeMask, .force = query.refresh, .failFast = query.strict});
    std::optional<Json::Value> devices = ParseJsonString(local.json);
    if (!devices || !devices->isArray()) {
        LogDebug("Invalid json: %s", local.json.c_str());
        return local.json;
    }
    AppendNetworkDevices(call, query, *devices);
    return SerializeJson(*devices);
}

std::optional<Json::Value> FindDeviceByName(CommandCall& call, std::string_view name, DeviceType type, bool refresh) {
    const std::string list =
        GetSourcesJson(call, {.typeMask = ToInt(type), .refresh = refresh, .esclTimeout = kLookupTimeout});
    const std::string encodedName = Base64EncodeString(name);
    for (const Json::Value& device : ParseJsonString(list).value_or(Json::Value())) {
        if (StringEquals(JsonText(device, "name"), encodedName, Case::Insensitive)) return device;
    }
    return std::nullopt;
}

void ExpireDeviceList(TwainTask& task) {
    task.State<SDeviceListState>().refreshSources = true;
}

Answer GetSources(CommandCall& call) {
    if (!GrantsRight(call.task.GetClaims(), &STokenClaims::CanListScanners)) {
        call.client.Fail(ErrorCode::ServiceDisallowed);
        return CreateResult("[]");
    }
    if (!call.client.GetIfAllowScannerAccess()) return CreateResult("[]");
    if (call.command.parameters.size() < 3 || call.command.parametersMistyped) return CreateTypeError();
    return CreateResult(GetSourcesJson(call, ReadSourcesQuery(call.command.parameters)));
}
