// What the registry and the HTTP router need of the REST API, which stands above them.
#pragma once

#include <json/forwards.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dispatch/host_connection.h"

class TwainTask;

// The command that a REST request becomes. Its parameters are the URL, the HTTP method, the headers, the further
// values and the array of body parts. Only the router can make it: from a page it is refused.
inline constexpr char kRestCommandName[] = "restfulAPIRequest";

// Closed holds for the ids of the clients that were closed last, even when there is a new client of that id.
enum class ClientPresence { Unknown, Live, Closed };
using ClientLookup = std::function<ClientPresence(const std::string& id)>;

// Whether the origin gate of that client would let the origin through. True when there is no such client.
using OriginLookup = std::function<bool(const std::string& id, const std::string& origin)>;

struct RestDecision {
    enum class Kind {
        Command,   // for the task of `clientId` while it lives, or for a new one under a new id when that is empty
        Answered,  // `answer` and `headersJson` go to the host
        External,  // for ProcessExternalRequest
    };

    Kind kind = Kind::Command;
    std::string clientId = {};
    std::any request = {};  // reaches the task as its message's `restRequest`
    std::string answer = {};
    std::string headersJson = {};
};

// Called on the host's threads, several at once. `request` is the host's array: at least a text, a number, an object of
// texts and a fourth item.
class IRestFront {
public:
    virtual ~IRestFront() = default;

    virtual RestDecision HandleRestfulRequest(const Json::Value& request, const ClientLookup& findClient) = 0;
    // The answer to a request for a session that has no task by the time it is handed to one: the session's task closed
    // after the request was judged, and is not made anew for it. `presence` is what the registry knew of it then.
    virtual RestDecision RefuseAbsentSession(ClientPresence presence) = 0;

    // Runs under the registry's lock. The lookup serves as long as the task lives.
    virtual std::unique_ptr<TwainTask> MakeTask(const std::string& id, OriginLookup admitsOrigin) = 0;

    // Answers the request, now or later, and gives the export's result.
    virtual int32_t ProcessExternalRequest(const HostConnection& connection, const Json::Value& request,
                                           std::string_view content) = 0;

    // When the service stops, and again when the registry ends.
    virtual void CancelAllHttpModuleRequests() = 0;
    // Before the registry ends. It waits for the external requests.
    virtual void DestroyHttpModule() = 0;
};
