// The routes by which a client chooses a scanner, and looks into that of a pending job.
#include "client/twain_client.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "handlers/capability_json.h"
#include "handlers/device_list.h"
#include "rest/handlers.h"
#include "rest/restful_task.h"
#include "rest/scan_job.h"
#include "rest/scanners.h"

namespace {

constexpr uint32_t kLocalDeviceTypes = ToInt(DeviceType::Twain) | ToInt(DeviceType::Wia) | ToInt(DeviceType::Twain64) |
                                       ToInt(DeviceType::Ica) | ToInt(DeviceType::Sane);

RestReply GetScanners(RestCall& call) {
    const auto typeText = FirstText(call.request.query, "type");
    const uint32_t types = typeText ? ParseU32Text(*typeText).value_or(UINT32_MAX) : kLocalDeviceTypes;
    if (types == UINT32_MAX) {
        LogDebug("invalid device type");
        return InvalidParameterReply();
    }

    CommandStruct command = call.request.AsCommand();
    CommandCall listing{call.task, call.client, command};
    const SSourcesQuery query{
        .typeMask = types, .esclServices = {"_uscan._tcp.local."}, .esclTimeout = call.request.timeoutMs};
    const std::optional<Json::Value> devices = ParseJsonString(GetSourcesJson(listing, query));
    const bool timedOut = call.client.GetErrorCode() == ErrorCode::Timeout;  // a driver hung while it listed
    call.client.CloseWorkerProcess();
    if (timedOut) return TimeoutReply();
    if (!devices) {
        LogDebug("internal error for get devices");
        return InvalidParameterReply();
    }

    Json::Value scanners(Json::arrayValue);
    for (const Json::Value& device : *devices) {
        scanners.append(MakeScannerJson(device));
    }
    return JsonReply(scanners);
}

RestReply GetJobCapabilities(RestCall& call) {
    const auto ids = ParseJsonString('[' + FirstText(call.request.query, "caps").value_or("") + ']');
    if (!ids) {
        LogDebug("invalid cap ids, should be an array");
        return InvalidParameterReply();
    }

    CommandStruct command = call.request.AsCommand();
    CommandCall reading{call.task, call.client, command};
    const Json::Value device = ParseJsonString(call.client.GetDeviceJson()).value_or(Json::Value());
    const Json::Value answer = ParseJsonObject(GetCapabilitiesForDevice(reading, device, *ids));
    if (const int32_t code = JsonInt(answer, "errorCode")) {
        return ErrorReply(HttpStatus::BadRequest, ErrorCode{code}, JsonText(answer, "errorString"));
    }
    return JsonReply(answer["response"].isArray() ? answer["response"] : Json::arrayValue);
}

RestReply GetJobSettings(RestCall& call) {
    call.task.StopClock();  // a person may take any time over the dialog
    const std::string showDialog = FirstText(call.request.query, "showui").value_or("true");
    if (showDialog != "true" && showDialog != "false") return InvalidParameterReply();
    if (showDialog == "true" && !call.client.EnableSourceUI()) return ClientErrorReply(call.task);

    Json::Value answer;
    answer["settings"] = call.client.GetCustomDSDataEx().value_or("");
    return JsonReply(answer);
}

template <RestReply (*handler)(RestCall&)>
RestReply WhilePending(RestCall& call) {
    return call.task.Job().WhilePending([&] { return handler(call); });
}

}  // namespace

RestFamily ScannerRoutes() {
    static constexpr RestRow kRows[] = {
        {.route = RouteId::GetScanners, .handler = GetScanners, .right = &STokenClaims::CanListScanners},
        {RouteId::GetJobCapabilities, WhilePending<GetJobCapabilities>, RestScope::InSession},
        {RouteId::GetJobSettings, WhilePending<GetJobSettings>, RestScope::InSession},
    };
    return kRows;
}
