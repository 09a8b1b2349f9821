#include "handlers/network_scan.h"

#include <corvantis/twain.h>

#include "client/twain_client.h"
#include "dispatch/json_converters.h"
#include "dispatch/twain_task.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "handlers/device_selection.h"
#include "service/environment.h"

namespace {

// The module's own capabilities: eSCL's DocumentFormat and DocumentFormatExt.
constexpr TW_UINT16 kCapDocumentFormat = 32771;
constexpr TW_UINT16 kCapDocumentFormatExt = 32772;

enum class OptionKind { Number, Switch };

struct SNetworkOption {
    const char* name;
    TW_UINT16 capability;
    OptionKind kind = OptionKind::Number;
};

constexpr SNetworkOption kNetworkOptions[] = {
    {"PixelType", ICAP_PIXELTYPE},
    {"Resolution", ICAP_XRESOLUTION},
    {"Resolution", ICAP_YRESOLUTION},
    {"XferCount", CAP_XFERCOUNT},
    {"Contrast", ICAP_CONTRAST},
    {"Brightness", ICAP_BRIGHTNESS},
    {"TransferMode", ICAP_XFERMECH},
    {"IfFeederEnabled", CAP_FEEDERENABLED, OptionKind::Switch},
    {"IfDuplexEnabled", CAP_DUPLEXENABLED, OptionKind::Switch},
    {"PageSize", ICAP_SUPPORTEDSIZES},
};

std::optional<int32_t> ReadOption(const Json::Value& options, const SNetworkOption& option) {
    if (!options.isMember(option.name)) return std::nullopt;
    const Json::Value& value = options[option.name];
    if (value.isNumeric()) return JsonToInt(value);
    if (option.kind == OptionKind::Switch) return value.isBool() && value.asBool();
    return std::nullopt;
}

// Gives the request that fetches the job's pages.
std::optional<Json::Value> StartJob(CTwainClient& client, NetworkScanners& scanners, const SNetworkScan& scan) {
    Json::Value request;
    request["scanOptions"] = scan.settingsText.empty() ? scan.capabilities : Json::Value(scan.settingsText);
    const std::string answer = scanners.AskDevice("scan", scan.deviceInfo, request);

    client.SetErrorCode(ReadModuleOutcome(answer));
    if (client.GetErrorCode() != ErrorCode::Success) {
        LogDebug("KUV task failed:%s", answer.c_str());
        return std::nullopt;
    }

    const Json::Value job = ParseJsonObject(answer);
    request["scanOptions"] = scan.capabilities;
    for (const char* name : {"scanJobs", "scanId"}) {
        if (job.isMember(name)) request[name] = job[name];
    }
    return request;
}

bool StorePage(CTwainClient& client, const std::string& file) {
    const int32_t number = client.OnBitmapAcquired(SourceKind::kHost, AsBytes(file)).number;
    if (number >= 0) return true;
    if (number != kNoImage) return client.Fail(static_cast<ErrorCode>(number));
    return client.GetErrorCode() == ErrorCode::Success ? client.Fail(ErrorCode::GeneralFailure) : false;
}

bool RunScan(CommandCall& call, const SNetworkScan& scan) {
    CTwainClient& client = call.client;
    if (!client.GetIfAllowScannerAccess()) return false;

    NetworkScanners scanners = NetworkScannersOf(call);
    if (scan.type == DeviceType::WifiDirect) {
        const std::string uuid = JsonText(scan.deviceInfo, "UUID");
        if (uuid.empty() || !scanners.ConnectWifiDirectDevice(uuid)) return client.Fail(ErrorCode::SourceNotFound);
    }
    const std::optional<Json::Value> pageRequest = StartJob(client, scanners, scan);
    if (!pageRequest) return false;

    client.m_evtPreAllTransfers.Invoke(TransferSource::Scanner);
    while (!IsServiceStopping()) {
        const std::string file = scanners.AskDevice("getImage", scan.deviceInfo, *pageRequest);
        if (file.empty()) return client.Succeed();
        if (!StorePage(client, file)) return false;
    }
    return client.Fail(ErrorCode::UserCancelled);
}

}  // namespace

Json::Value BuildNetworkScanCapabilities(const Json::Value& options) {
    Json::Value capabilities(Json::arrayValue);
    const auto add = [&capabilities](TW_UINT16 capability, const Json::Value& value) {
        Json::Value& entry = capabilities.append(Json::objectValue);
        entry["capability"] = capability;
        entry["curValue"] = value;
    };
    for (const SNetworkOption& option : kNetworkOptions) {
        const std::optional<int32_t> value = ReadOption(options, option);
        if (!value) continue;
        add(option.capability, *value);
        if (option.capability == ICAP_PIXELTYPE) {
            const char* format = *value == TWPT_BW ? "application/octet-stream" : "image/jpeg";
            add(kCapDocumentFormat, format);
            add(kCapDocumentFormatExt, format);
        }
    }
    return capabilities;
}

ErrorCode ReadModuleOutcome(const std::string& answer) {
    if (answer.empty()) return ErrorCode::SourceNotFound;
    const std::optional<Json::Value> root = ParseJsonString(answer);
    if (!root || !root->isObject()) return ErrorCode::GeneralFailure;
    const Json::Value& code = (*root)["errorCode"];
    if (!code.isNumeric()) return ErrorCode::Success;
    return static_cast<ErrorCode>(JsonToInt(code).value_or(ToInt(ErrorCode::GeneralFailure)));
}

bool ScanNetworkDevice(CommandCall& call, const SNetworkScan& scan) {
    const CTwainClient::ScanEnd end(call.client);
    try {
        return RunScan(call, scan);
    } catch (const std::bad_alloc&) {
        return call.client.Fail(ErrorCode::LowMemory);
    }
}
