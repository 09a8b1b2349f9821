#include "rest/server_routes.h"

#include <algorithm>

#include "client/twain_client.h"
#include "foundation/log.h"
#include "rest/handlers.h"

namespace {

constexpr uint32_t kVerboseLogLevel = 1;
constexpr uint32_t kLowestLogMask = 30;

RestReply GetServer(RestCall& call) {
    Json::Value server;
    server["logLevel"] = call.client.GetLogLevel();
    return JsonReply(server);
}

// The host does not stop before the reply is out.
RestReply ChangeServer(RestCall& call) {
    const Json::Value body = call.request.BodyJson();
    if (!SetLogLevelFromJson(call.client, body)) return InvalidParameterReply();

    const HostModuleCallFunction callHost = call.request.Connection().functions.moduleCall;
    if (body["status"] == "stopped" && callHost) callHost(nullptr, nullptr, "stopService", nullptr, 0);
    return GetServer(call);
}

}  // namespace

bool SetLogLevelFromJson(CTwainClient& client, const Json::Value& body) {
    if (!body.isMember("logLevel")) return true;
    if (!body["logLevel"].isUInt()) {
        LogDebug("logLevel type is invalid");
        return false;
    }
    const uint32_t level = body["logLevel"].asUInt();
    if (level > kVerboseLogLevel && level < kLowestLogMask) {
        LogDebug("logLevel value is not supported");
        return false;
    }
    client.SetLogLevel(static_cast<int16_t>(std::min<uint32_t>(level, INT16_MAX)));
    return true;
}

RestFamily ServerRoutes() {
    static constexpr RestRow kRows[] = {
        {RouteId::GetServer, GetServer, RestScope::OneOff, RestThread::Host},
        {RouteId::ChangeServer, ChangeServer, RestScope::OneOff, RestThread::Host},
    };
    return kRows;
}
