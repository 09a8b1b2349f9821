#include "handlers/device_selection.h"

#include "client/twain_client.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "service/settings.h"

namespace {

bool NamesDevice(const Json::Value& device) {
    return device.isObject() && !device.empty();
}

// A source that has drivers of both bitnesses has the same identity under either type, yet each is its own device.
bool IsSameDevice(const Json::Value& a, const Json::Value& b) {
    const Json::Value& info = JsonMember(a, "deviceInfo");
    return !info.isNull() && info == JsonMember(b, "deviceInfo") && GetJsonDeviceType(a) == GetJsonDeviceType(b);
}

bool RefuseDevice(CTwainClient& client, const Json::Value& device) {
    LogDebug("Invalid deviceJson:%s", SerializeJson(device).c_str());
    return client.Fail(ErrorCode::InvalidParameter);
}

bool SelectNetworkDevice(CommandCall& call, const Json::Value& device) {
    CTwainClient& client = call.client;
    if (!JsonMember(device["deviceInfo"], "UUID").isString()) return RefuseDevice(client, device);
    if (!client.GetIfAllowScannerAccess()) return false;

    const std::string uuid = GetDeviceUuid(device);
    NetworkScanners scanners = NetworkScannersOf(call);
    const bool isEscl = GetJsonDeviceType(device) == DeviceType::Escl;
    if (!(isEscl ? scanners.FindEsclDevice(uuid) : scanners.FindWifiDirectDevice(uuid))) {
        return client.Fail(ErrorCode::SourceNotFound);
    }

    client.SetDeviceJson(SerializeJson(device));
    if (!uuid.empty()) {
        SaveLatestSource(SourceType::kEscl, AnsiToUtf8Base64(JsonText(device, "name")), Base64EncodeString(uuid));
    }
    return true;
}

bool SelectNamedDevice(CommandCall& call, const Json::Value& device, uint32_t matchMask) {
    if (!JsonMember(device, "deviceType").isInt()) return RefuseDevice(call.client, device);
    if (IsNetworkType(GetJsonDeviceType(device))) return SelectNetworkDevice(call, device);
    return call.client.SelectDevice(SerializeJson(device), matchMask);
}

bool SelectSuitableDevice(CTwainClient& client, Json::Value& device) {
    LogDebug("try to select a suitable source");
    if (!client.GetIfAllowScannerAccess() || !client.SelectLatestSource()) return false;

    const std::string text = client.GetDeviceJson();
    std::optional<Json::Value> selected = ParseJsonString(text);
    if (!selected) {
        LogDebug("Parse latestDevice failed, input=%s", text.c_str());
        return RefuseDevice(client, device);
    }
    device = std::move(*selected);
    return true;
}

bool MakeCurrent(CommandCall& call, Json::Value& device, uint32_t matchMask) {
    CTwainClient& client = call.client;
    const Json::Value current = ParseJsonString(client.GetDeviceJson()).value_or(Json::Value());
    if (!NamesDevice(device)) {
        if (!NamesDevice(current)) return SelectSuitableDevice(client, device);
        device = current;
        if (client.IsSourceOpen()) {
            LogDebug("use the latest device directly");
            return true;
        }
    } else if (client.IsSourceOpen() && IsSameDevice(device, current)) {
        LogDebug("same to current device");
        return true;
    }
    return SelectNamedDevice(call, device, matchMask);
}

}  // namespace

DeviceType GetJsonDeviceType(const Json::Value& device) {
    return static_cast<DeviceType>(JsonInt(device, "deviceType"));
}

std::string GetDeviceUuid(const Json::Value& device) {
    return JsonText(JsonMember(device, "deviceInfo"), "UUID");
}

std::optional<Json::Value> UnwrapJsonText(const Json::Value& value) {
    return value.isString() ? ParseJsonString(value.asString()) : value;
}

bool DeviceSelect(CommandCall& call, Json::Value& device, uint32_t matchMask) {
    call.client.ClearError();
    // A request that names its device has a source of its own; one that does not gets none in place of a lost one.
    const auto select = [&] { return MakeCurrent(call, device, matchMask); };
    if (!(NamesDevice(device) ? call.client.StartAfresh(select) : select())) return false;
    call.task.OnCurrentDeviceSelectedEvent(call.client.GetDeviceJson());
    return true;
}

NetworkScanners NetworkScannersOf(const CommandCall& call) {
    return NetworkScanners(call.command.host.moduleCallEx, call.task.GetId());
}

void CloseNetworkSource(CommandCall& call) {
    const std::string text = call.client.GetDeviceJson();
    if (text.empty()) return;
    const std::optional<Json::Value> device = ParseJsonString(text, JsonErrors::Quiet);
    if (!device || !device->isObject()) {
        LogDebug("invalid json %s", text.c_str());
    } else if (IsNetworkType(GetJsonDeviceType(*device))) {
        NetworkScannersOf(call).AskDevice("closeSource", (*device)["deviceInfo"]);
    }
}
