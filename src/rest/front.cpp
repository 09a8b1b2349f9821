#include "rest/front.h"

#include "foundation/immortal.h"
#include "foundation/json.h"
#include "handlers/command_table.h"
#include "rest/http_module.h"
#include "rest/restful_task.h"

namespace {

// The host adds its own version to the array of the version route.
constexpr Json::ArrayIndex kCoreVersionItem = 4;

RestDecision Answered(std::string text, Json::Value headers = {}) {
    headers["Content-Type"] = kJsonType;
    return {.kind = RestDecision::Kind::Answered, .answer = std::move(text), .headersJson = SerializeJson(headers)};
}

// These are JSON for legacy clients too.
RestDecision Refused(const RestRefusal& refusal) {
    Json::Value headers;
    headers[kStatusHeader] = ToInt(refusal.status);
    if (!refusal.allowedMethods.empty()) headers["Allow"] = refusal.allowedMethods;
    return Answered(BuildRestErrorBody(refusal.status, refusal.error), std::move(headers));
}

std::string DescribeVersion(const SRestfulAPIRequest& request, const Json::Value& coreVersion) {
    Json::Value version;
    version["version"] = std::to_string(ToInt(ApiVersion::Library));
    version["compatible"] = request.apiVersion <= ApiVersion::Library;
    version["moduleVersions"]["core"] = coreVersion;
    return SerializeJson(version);
}

RestRefusal AbsentSessionRefusal(ClientPresence presence) {
    if (presence == ClientPresence::Closed) return {HttpStatus::Gone, {ErrorCode::InvalidValue}};
    return {HttpStatus::NotFound, {ErrorCode::InvalidValue, "The provided job UID is invalid."}};
}

// The client of a web page is no session, whatever its id.
std::optional<RestRefusal> CheckSessionUid(const std::string& uid, const ClientLookup& findClient) {
    const bool isSession = TwainRestfulTask::With(uid, [](TwainRestfulTask&) {});
    const ClientPresence presence = findClient(uid);
    if (presence == ClientPresence::Closed || !isSession) return AbsentSessionRefusal(presence);
    return std::nullopt;
}

class RestFront final : public IRestFront {
public:
    RestDecision HandleRestfulRequest(const Json::Value& array, const ClientLookup& findClient) override {
        SRestfulAPIRequest request = ParseRestRequest(array);
        if (request.routeId == RouteId::RunProcess && HttpModuleSupports(request.url)) {
            return {.kind = RestDecision::Kind::External};
        }
        const bool refused = request.refusal && request.refusal->status != HttpStatus::NotFound;
        if (refused) return Refused(*request.refusal);
        if (request.routeId == RouteId::None) return {.kind = RestDecision::Kind::External};
        if (request.routeId == RouteId::GetServerVersion) {
            return Answered(DescribeVersion(request, array[kCoreVersionItem]));
        }

        if (const auto refusal = request.uid.empty() ? std::nullopt : CheckSessionUid(request.uid, findClient)) {
            return Refused(*refusal);
        }
        std::string uid = request.uid;
        return {.clientId = std::move(uid), .request = std::move(request)};
    }

    RestDecision RefuseAbsentSession(ClientPresence presence) override {
        return Refused(AbsentSessionRefusal(presence));
    }

    std::unique_ptr<TwainTask> MakeTask(const std::string& id, OriginLookup admitsOrigin) override {
        return std::make_unique<TwainRestfulTask>(id, GetCommandTable(), std::move(admitsOrigin));
    }

    int32_t ProcessExternalRequest(const HostConnection& connection, const Json::Value& array,
                                   std::string_view content) override {
        const Json::Value bodyParts = ParseJsonString(content).value_or(Json::arrayValue);
        StartExternalRequest(std::make_shared<RestRequest>(ParseRestRequest(array), connection, bodyParts));
        return kSent;
    }

    void CancelAllHttpModuleRequests() override { ::CancelAllHttpModuleRequests(); }
    void DestroyHttpModule() override { ::DestroyHttpModule(); }
};

}  // namespace

IRestFront& GetRestFront() {
    static Immortal<RestFront> front;
    return *front;
}
