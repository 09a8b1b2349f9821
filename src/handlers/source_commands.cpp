// Choosing a source, opening and closing it, and scanning.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/acquire_image.h"
#include "handlers/capture_result.h"
#include "handlers/command_families.h"
#include "handlers/device_list.h"
#include "handlers/device_selection.h"
#include "handlers/frame_parameters.h"
#include "handlers/start_scan.h"

namespace {

// The page's own choices of a source, which are the end of one that was lost (StartAfresh).

bool OpenSource(CommandCall& call) {
    return call.client.StartAfresh([&] {
        Json::Value device;
        if (DeviceSelect(call, device)) return call.client.OpenSource();
        LogDebug("DeviceSelect failed.");
        return false;
    });
}

bool CloseSource(CommandCall& call) {
    const bool closed = call.client.StartAfresh([&] { return call.client.CloseSource(); });
    CloseNetworkSource(call);
    return closed;
}

bool CloseSourceManager(CommandCall& call) {
    ExpireDeviceList(call.task);
    return call.client.StartAfresh([&] { return call.client.CloseSourceManager(); });
}

// The name is that of whichever source is current, so only the error tells a selection that failed.
Answer AnswerSelection(CTwainClient& client, bool selected, bool byName) {
    if (!byName) return CreateResult(selected);
    std::string name;
    client.KeepingError([&] { name = client.GetCurrentSourceName(); });
    return CreateResult(name);
}

Answer SelectSource(CommandCall& call, std::optional<int32_t> typeMask) {
    CTwainClient& client = call.client;
    // Listing a type switches to its driver, whose sources the dialog then offers.
    if (typeMask) client.GetDeviceList({.typeMask = static_cast<uint32_t>(*typeMask)});
    const bool selected = client.StartAfresh([&] { return client.SelectSource(); });
    if (selected) call.task.OnCurrentDeviceSelectedEvent(client.GetDeviceJson());
    return AnswerSelection(client, selected, typeMask.has_value());
}

Answer SelectSourceByIndex(CommandCall& call) {
    ParameterReader read(call.command, 1);
    const auto index = read.Get<uint16_t>(0);
    const bool namesDriver = read.Count() > 2;
    const auto driverType = static_cast<TwainDriverType>(namesDriver ? read.Get<int32_t>(1) : 0);
    const auto clientOption = read.Get<int32_t>(2);
    if (read.Failed()) return read.Refusal();

    if (namesDriver) {
        constexpr int32_t kKeepClientOption = -1;
        SDriverSwitch options;
        if (clientOption != kKeepClientOption) options.clientOption = clientOption;
        call.client.SetImageCaptureDriverType(driverType, options);
    }
    const bool byName = read.Count() != 1 && read.Count() != 3;
    const bool selected = call.client.StartAfresh([&] { return call.client.SelectSourceByIndex(index); });
    return AnswerSelection(call.client, selected, byName);
}

Answer SelectSourceEx(CommandCall& call) {
    const std::vector<Json::Value>& parameters = call.command.parameters;
    if (parameters.empty() || call.command.parametersMistyped) return CreateTypeError();
    const std::string text = parameters[0].isObject() ? SerializeJson(parameters[0]) : JsonToPlainString(parameters[0]);
    if (text.empty()) return CreateTypeError();
    const uint32_t matchMask = parameters.size() > 1 ? JsonToInt(parameters[1]).value_or(-1) : kDefaultDeviceMatch;

    std::optional<Json::Value> device = ParseJsonString(text);
    return CreateResult(device && DeviceSelect(call, *device, matchMask));
}

std::string DescribeDefaultSource(CTwainClient& client) {
    const SLatestSourceName latest = client.GetLatestSourceName();
    const bool known = !latest.name.empty();
    const DeviceType type = GetDeviceTypeOfDriver(known ? latest.type : ToInt(client.GetDriverType()));
    const std::string name = Base64EncodeString(known ? latest.name : client.GetDefaultSourceName());
    return FormatString(R"({"ProductName":"%s", "type":%u})", name.c_str(), ToInt(type));
}

Answer SetImageLayout(CommandCall& call) {
    ParameterReader read(call.command);
    return CallWithFrame(read, 0, [&](const SFrame& frame) { return call.client.SetImageLayout(frame); });
}

// Selects the device that an optional parameter names. Gives the refusal, with the value, when that fails.
std::optional<Answer> SelectGivenDevice(CommandCall& call, const std::optional<Json::Value>& parameter,
                                        const Json::Value& value) {
    if (!parameter || !(parameter->isObject() || parameter->isString())) return std::nullopt;
    std::optional<Json::Value> device = UnwrapJsonText(*parameter);
    if (!device) return RefuseParameterType(value);
    if (DeviceSelect(call, *device)) return std::nullopt;
    call.client.SetErrorCode(ErrorCode::SourceNotFound);
    return CreateResult(value);
}

Answer GetCustomDSDataEx(CommandCall& call, const std::optional<Json::Value>& device) {
    if (std::optional<Answer> refusal = SelectGivenDevice(call, device, "")) return std::move(*refusal);
    return CreateResult(call.client.GetCustomDSDataEx());
}

Answer SetCustomDSDataEx(CommandCall& call, const std::string& base64, const std::optional<Json::Value>& device) {
    if (std::optional<Answer> refusal = SelectGivenDevice(call, device, false)) return std::move(*refusal);
    return CreateResult(call.client.SetCustomDSDataEx(base64));
}

}  // namespace

CommandFamily SourceCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        // Choosing
        {"GetSources", GetSources},
        Method("SelectSource", SelectSource),
        {"SelectSourceByIndex", SelectSourceByIndex},
        {"SelectSourceEx", SelectSourceEx},
        Method("SourceCount", &Client::GetSourceCount),
        Method("CurrentSourceName", &Client::GetCurrentSourceName),
        Method("DefaultSourceName", &Client::GetDefaultSourceName),
        Method("GetDefaultSourceName", DescribeDefaultSource),
        Property("IfUseTwainDSM", &Client::GetIfUseTwainDSM, &Client::SetIfUseTwainDSM),
        Property("ImageCaptureDriverType", &Client::GetDriverType,
                 [](Client& client, int32_t type) { client.SetImageCaptureDriverType(TwainDriverType(type)); }),

        // Opening and closing
        Method("OpenSourceManager", &Client::OpenSourceManager),
        Method("CloseSourceManager", CloseSourceManager),
        Method("OpenSource", OpenSource),
        Method("CloseSource", CloseSource),
        Method("DataSourceStatus", &Client::GetDataSourceStatus),
        Method("GetDeviceType", &Client::GetDeviceType),

        // Setting up
        Method("EnableSourceUI", &Client::EnableSourceUI),
        {"SetImageLayout", SetImageLayout},
        Method("ResetImageLayout", &Client::ResetImageLayout),
        Method("SetFileXferInfo",
               [](Client& client, const std::string& path, int32_t format) {
                   return client.SetFileXferInfo(path, static_cast<TW_UINT16>(format));
               }),
        Method("GetCustomDSData", &Client::GetCustomDSData),
        Method("SetCustomDSData", &Client::SetCustomDSData),
        Method("GetCustomDSDataEx", GetCustomDSDataEx, ""),
        Method("SetCustomDSDataEx", SetCustomDSDataEx),

        // Scanning
        {"AcquireImage", AcquireImage},
        {"StartScan", StartScan},
        Method("EnableSource", &Client::EnableSource),
        Method("DisableSource", &Client::DisableSource),
        Method("FeedPage", &Client::FeedPage),
        Method("RewindPage", &Client::RewindPage),
        Method("PendingXfers", &Client::GetPendingXfers),
        Method("CancelAllPendingTransfers", &Client::CancelAllPendingTransfers),
        {"setCaptureResult", SetCaptureResult},
    };
    return rows;
}
