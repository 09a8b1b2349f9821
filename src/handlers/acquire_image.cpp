#include "handlers/acquire_image.h"

#include <algorithm>

#include "client/twain_client.h"
#include "dispatch/parameters.h"
#include "dispatch/twain_task.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "handlers/device_selection.h"
#include "handlers/inner_commands.h"
#include "handlers/network_scan.h"
#include "twain/cap_tables.h"

namespace {

// By the option "extendedImageInfoQueryLevel".
constexpr uint32_t kExtInfoLevels[] = {TransferOption::kShortExtInfo, TransferOption::kFullExtInfo,
                                       TransferOption::kSupportedExtInfo};

// Takes an option out, so that it is not run as a command.
std::optional<Json::Value> Take(Json::Value& options, const char* name) {
    Json::Value value;
    if (!options.removeMember(name, &value)) return std::nullopt;
    return value;
}

template <class T>
T TakeAs(Json::Value& options, const char* name, T fallback) {
    const T value = ReadMember(options, name, fallback);
    options.removeMember(name);
    return value;
}

// Null when none is named, nothing when it is malformed.
std::optional<Json::Value> TakeDevice(Json::Value& options) {
    const std::optional<Json::Value> named = Take(options, "Device");
    if (!named || !(named->isString() || named->isObject())) return Json::Value();
    std::optional<Json::Value> device = UnwrapJsonText(*named);
    return device && device->isObject() ? device : std::nullopt;
}

struct STransferWishes {
    uint32_t options = TransferOption::kDefault;
    bool closeSource = false;
};

STransferWishes TakeTransferWishes(Json::Value& options) {
    const std::optional<int32_t> events = JsonToInt(JsonMember(options, "EnableEvents"));
    if (!events) return {};
    options.removeMember("EnableEvents");
    options.removeMember("RemoteScan");  // the worker finds it in the options' text

    STransferWishes wishes{static_cast<uint32_t>(*events), TakeAs(options, "IfCloseSourceAfterAcquire", false)};
    if (TakeAs(options, "IfGetImageInfo", true)) wishes.options |= TransferOption::kKeepImageInfo;
    if (TakeAs(options, "IfGetExtImageInfo", true)) wishes.options |= TransferOption::kExtImageInfo;
    const auto level = static_cast<uint32_t>(TakeAs(options, "extendedImageInfoQueryLevel", 0));
    if (level < std::size(kExtInfoLevels)) wishes.options |= kExtInfoLevels[level];
    return wishes;
}

// Capabilities depend on each other, so they come first and in their own order; the rest follow by name. A source that
// was lost meanwhile ends them: what follows would be set on another, or fail for want of one.
void RunOptionsAsCommands(CommandCall& call, const Json::Value& options) {
    std::vector<std::string> names = options.getMemberNames();
    std::ranges::stable_sort(names, {}, [](const std::string& name) {
        const std::optional<TW_UINT16> capability = FindCapOfProperty(name);
        return (capability ? FindCapRank(*capability) : std::nullopt).value_or(kLastCapRank + 1);
    });
    const uint32_t lost = call.client.GetLostSourceCount();
    for (const std::string& name : names) {
        RunCommandByName(call, name, SpreadParameters(options[name]));
        if (call.client.GetLostSourceCount() != lost) return;
    }
}

// A source that cannot tell is given its chance.
bool IsFeederEmpty(CTwainClient& client) {
    return client.GetIfFeederEnabled() == true && client.GetIfFeederLoaded() == false;
}

bool AcquireFromSource(CommandCall& call, Json::Value options, std::string optionsText) {
    CTwainClient& client = call.client;
    if (!client.OpenSource()) return false;
    const uint32_t lost = client.GetLostSourceCount();

    const bool checkFeeder = Take(options, "CheckFeederLoaded") == Json::Value(true);
    if (checkFeeder) LogDebug("Check feeder loaded before acquire");
    RunOptionsAsCommands(call, options);
    // The scan would be made with the driver's defaults.
    if (client.GetLostSourceCount() != lost) return client.Fail(ErrorCode::Timeout);
    if (checkFeeder && IsFeederEmpty(client)) {
        LogDebug("feeder not loaded, do nothing");
        return client.Fail(ErrorCode::NoMedia);
    }

    client.SetAcquireOptionsJson(std::move(optionsText));
    return client.AcquireImage();
}

Answer Conclude(CommandCall& call, bool started, bool closeSource) {
    if (closeSource) {
        LogDebug("Try to close source.");
        call.client.KeepingError([&] { call.client.CloseSource(); });
    }
    if (!started) LogDebug("AcquireImage failed.");
    return CreateResult(started);
}

// The end of a scan that never began, raised before its answer.
Answer EndUnbegun(CTwainClient& client, Answer answer) {
    const CTwainClient::ScanEnd end(client);
    return answer;
}

}  // namespace

// Whatever it answers, an AcquireImage ends with one OnPostAllTransfers (OnCaptureEnd for a camera), so that a page
// that waits for it never waits for ever.
Answer AcquireImage(CommandCall& call) {
    CTwainClient& client = call.client;
    client.SetTransferOptions(TransferOption::kDefault);
    if (call.command.parameters.empty()) {
        return EndUnbegun(client, Conclude(call, /*started=*/false, /*closeSource=*/false));
    }
    const Json::Value& request = call.command.parameters.front();
    if (!request.isObject()) return EndUnbegun(client, RefuseParameterType());

    Json::Value options = request;
    if (const auto useDsm = Take(options, "IfUseTwainDSM"); useDsm && useDsm->isBool()) {
        client.SetIfUseTwainDSM(useDsm->asBool());
    }
    std::optional<Json::Value> device = TakeDevice(options);
    if (!device) return EndUnbegun(client, CreateTypeError());
    const std::optional<Json::Value> index = Take(options, "SelectSourceByIndex");
    const STransferWishes wishes = TakeTransferWishes(options);

    // A source chosen by its index is the page's own choice, as with the command of that name, and so the end of one
    // that was lost: the device selected first is a part of it. The end is of the device's kind, once it is selected,
    // also where the selection throws.
    bool selected = false;
    std::optional<CTwainClient::ScanEnd> end;
    const auto choose = [&] {
        {
            const ScopeExit ended([&] { end.emplace(client); });
            selected = DeviceSelect(call, *device);
        }
        return selected &&
               (!index || IsNetworkType(GetJsonDeviceType(*device)) || client.SelectSourceByIndex(index->asInt()));
    };
    const bool chosen = index ? client.StartAfresh(choose) : choose();
    if (!selected) {
        LogDebug("DeviceSelect failed.");
        return CreateResult(false);
    }

    if (const DeviceType type = GetJsonDeviceType(*device); IsNetworkType(type)) {
        return CreateResult(ScanNetworkDevice(call, {type, JsonMember(*device, "deviceInfo"),
                                                     BuildNetworkScanCapabilities(request), JsonText(request, "Xml")}));
    }

    client.SetTransferOptions(wishes.options);
    const bool started = chosen && AcquireFromSource(call, std::move(options), SerializeJson(request));
    return Conclude(call, started, wishes.closeSource);
}
