// Network scanners, which the host serves: eSCL through its module "kuv", and Wi-Fi Direct through the same module
// once the host itself has found and connected them. Every request is a JSON text, and is answered before its call
// returns. A host without them (`call` is null) answers nothing. No right of access is checked here.
#pragma once

#include <corvantis/host.h>
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SEsclQuery {
    std::vector<std::string> services;  // DNS-SD service types
    bool refresh = false;
    uint32_t timeout = 0;
};

class NetworkScanners {
public:
    // Waits between two attempts to connect. False gives up.
    using Pause = std::function<bool(uint32_t milliseconds)>;

    explicit NetworkScanners(HostModuleCallExFunction call, std::string clientId = {});

    // Arrays of device JSON whose names are not in Base64 yet.
    Json::Value ListEsclDevices(const SEsclQuery& query);
    Json::Value ListWifiDirectDevices();

    // An empty UUID finds the first device that has one.
    std::optional<Json::Value> FindEsclDevice(const std::string& uuid);
    std::optional<Json::Value> FindWifiDirectDevice(const std::string& uuid);

    // Makes up to eight attempts, three seconds apart.
    bool ConnectWifiDirectDevice(const std::string& uuid, const Pause& pause = PauseUnlessStopping);

    // A request about the device that `deviceInfo` describes, with the members of `request` besides. Gives the bytes
    // of the answer.
    std::string AskDevice(const char* method, const Json::Value& deviceInfo, Json::Value request = {});

private:
    static bool PauseUnlessStopping(uint32_t milliseconds);

    std::string Call(const char* alias, const char* module, const char* entry, const std::string& argument) const;
    const std::string& GetNetworkModuleName();
    std::string AskModule(const Json::Value& request);
    std::string AskHost(const Json::Value& request) const;
    std::string SearchWifiDirect() const;

    HostModuleCallExFunction m_call;
    std::string m_clientId;
    std::optional<std::string> m_moduleName;
};
