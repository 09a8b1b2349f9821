#include "dispatch/network_scanners.h"

#include <new>
#include <utility>

#include "client/device_json.h"
#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/wait.h"
#include "service/environment.h"

namespace {

constexpr int kConnectRetries = 7;
constexpr uint32_t kConnectPauseMs = 3000;
constexpr int kWifiDirectServiceType = 4;

struct SModuleAnswer {
    std::string bytes;
    bool outOfMemory = false;
};

// No exception may pass through the host.
int StoreHostModuleResult(const char* text, uint32_t length, void* context) {
    auto& answer = *static_cast<SModuleAnswer*>(context);
    try {
        if (text) answer.bytes.assign(text, length);
    } catch (const std::bad_alloc&) {
        answer.outOfMemory = true;
    }
    return 0;
}

Json::Value MakeRequest(const char* method) {
    Json::Value request;
    request["method"] = method;
    return request;
}

Json::Value ParseArray(const std::string& text) {
    std::optional<Json::Value> root = ParseJsonString(text);
    return root && root->isArray() ? std::move(*root) : Json::Value(Json::arrayValue);
}

Json::Value ParseWifiDirectDevices(const std::string& answer) {
    Json::Value devices(Json::arrayValue);
    const Json::Value root = ParseJsonObject(answer);
    if (!root["wifidirect"].isArray()) return devices;

    for (const Json::Value& entry : root["wifidirect"]) {
        if (!entry.isObject()) continue;
        Json::Value& device = devices.append(Json::objectValue);
        if (entry["ty"].isString()) device["name"] = entry["ty"];
        device["deviceType"] = static_cast<int>(DeviceType::WifiDirect);
        device["deviceInfo"] = entry;
        device["deviceInfo"]["service_type"] = kWifiDirectServiceType;
    }
    return devices;
}

std::optional<Json::Value> FindByUuid(const Json::Value& devices, const std::string& uuid) {
    for (const Json::Value& device : devices) {
        const Json::Value& candidate = JsonMember(JsonMember(device, "deviceInfo"), "UUID");
        if (candidate.isString() && (uuid.empty() || candidate.asString() == uuid)) return device;
    }
    return std::nullopt;
}

}  // namespace

NetworkScanners::NetworkScanners(HostModuleCallExFunction call, std::string clientId)
    : m_call(call), m_clientId(std::move(clientId)) {}

Json::Value NetworkScanners::ListEsclDevices(const SEsclQuery& query) {
    Json::Value request = MakeRequest("getSources");
    SetJsonStringArray(request, "service", query.services);
    request["refresh"] = query.refresh;
    request["timeout"] = query.timeout;
    return ParseArray(AskModule(request));
}

Json::Value NetworkScanners::ListWifiDirectDevices() {
    return ParseWifiDirectDevices(SearchWifiDirect());
}

std::optional<Json::Value> NetworkScanners::FindEsclDevice(const std::string& uuid) {
    const std::string answer = AskModule(MakeRequest("getSources"));
    std::optional<Json::Value> device = FindByUuid(ParseArray(answer), uuid);
    if (!device) LogDebug("Device %s not exists in %s", uuid.c_str(), answer.c_str());
    return device;
}

std::optional<Json::Value> NetworkScanners::FindWifiDirectDevice(const std::string& uuid) {
    const std::string answer = SearchWifiDirect();
    std::optional<Json::Value> device = FindByUuid(ParseWifiDirectDevices(answer), uuid);
    if (!device) LogDebug("WiFiDirect device %s not exist in %s", uuid.c_str(), answer.c_str());
    return device;
}

bool NetworkScanners::ConnectWifiDirectDevice(const std::string& uuid, const Pause& pause) {
    if (!m_call) return false;
    Json::Value request = MakeRequest("connectDevice");
    request["deviceId"] = uuid;

    for (int retry = 1;; ++retry) {
        const std::string status = JsonText(ParseJsonObject(AskHost(request)), "status");
        if (status == "connected") return true;
        if (status == "no device") LogDebug("device not found");
        if (retry > kConnectRetries) {
            LogDebug("retry timeout");
            return false;
        }
        LogDebug("retry %d, wait %u seconds", retry, kConnectPauseMs / 1000);
        if (!pause(kConnectPauseMs)) return false;
    }
}

std::string NetworkScanners::AskDevice(const char* method, const Json::Value& deviceInfo, Json::Value request) {
    request["method"] = method;
    request["clientId"] = m_clientId;
    request["device"] = deviceInfo;
    return AskModule(request);
}

bool NetworkScanners::PauseUnlessStopping(uint32_t milliseconds) {
    WaitForAnyPumpingMessages({}, milliseconds);
    return !IsServiceStopping();
}

std::string NetworkScanners::Call(const char* alias, const char* module, const char* entry,
                                  const std::string& argument) const {
    if (!m_call) return {};
    SModuleAnswer answer;
    m_call(alias, module, entry, argument.empty() ? nullptr : argument.c_str(), static_cast<uint32_t>(argument.size()),
           StoreHostModuleResult, &answer);
    // An empty answer means "no more pages", so a page that was lost must not pass for one.
    if (answer.outOfMemory) throw std::bad_alloc();
    return std::move(answer.bytes);
}

const std::string& NetworkScanners::GetNetworkModuleName() {
    if (m_moduleName) return *m_moduleName;
    for (const Json::Value& name : ParseArray(Call(nullptr, nullptr, "getModuleInfo", {}))) {
        if (name.isString() && name.asString().starts_with(kNetworkScanModuleAlias)) {
            return m_moduleName.emplace(name.asString());
        }
    }
    return m_moduleName.emplace();
}

std::string NetworkScanners::AskModule(const Json::Value& request) {
    return Call(kNetworkScanModuleAlias, GetNetworkModuleName().c_str(), "getESCLScanners", SerializeJson(request));
}

std::string NetworkScanners::AskHost(const Json::Value& request) const {
    std::string answer = Call(nullptr, nullptr, "androidCallback", SerializeJson(request));
    LogDebug("android callback %s", answer.c_str());
    return answer;
}

std::string NetworkScanners::SearchWifiDirect() const {
    return AskHost(MakeRequest("searchScanner"));
}
