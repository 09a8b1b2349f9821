// A REST request: parsed once, when the host hands it over, and answered exactly once.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.h"
#include "rest/body_parts.h"
#include "rest/replies.h"
#include "rest/routes.h"

inline constexpr char kAuthorizationHeader[] = "Authorization";
inline constexpr char kServerOriginHeader[] = "KVT-SERVER-ORIGIN";
inline constexpr char kDocumentPasswordHeader[] = "KVT-DOC-PASSWORD";
inline constexpr char kSourcePasswordHeader[] = "KVT-SOURCE-PASSWORD";

struct RestRefusal {
    HttpStatus status;
    RestError error;
    std::string allowedMethods = {};  // with 405
};

// All of a request but its body.
struct SRestfulAPIRequest {
    std::string url = {};  // path and query, as received
    HttpMethod method = HttpMethod::Get;
    Json::Value headers = {};
    Json::Value fields = {};  // the small named values of the query and the form

    ApiVersion apiVersion = ApiVersion::Library;
    RouteId routeId = RouteId::None;
    std::string uid = {};                        // of the session that the path names
    std::vector<std::string> pathSegments = {};  // those after the API's prefix
    Json::Value query = {};                      // for each name the array of its values, the last one first
    uint32_t timeoutMs = 0;                      // the query's "timeout"
    std::optional<RestRefusal> refusal = {};

    bool IsLegacy() const { return apiVersion == ApiVersion::Legacy; }
    std::string_view Path() const { return std::string_view(url).substr(0, url.find('?')); }
    // Empty when absent.
    std::string Header(const char* name) const;
};

// From the host's array [url, method, headers, fields]. Checks the API key, the route and the API version.
SRestfulAPIRequest ParseRestRequest(const Json::Value& request);

// Adds to `query` as SRestfulAPIRequest has it. False at the first malformed field; those before it stay.
bool ParseQueryParameters(std::string_view text, Json::Value& query);

// Any thread may read it and try to answer it. One that is destroyed unanswered is answered as cancelled.
class RestRequest : public SRestfulAPIRequest {
public:
    RestRequest(SRestfulAPIRequest parsed, HostConnection connection, const Json::Value& bodyParts);
    ~RestRequest();

    const HostConnection& Connection() const { return m_connection; }
    // What commands that run on the request's behalf are called from: see TwainTask::CallFunction.
    CommandStruct AsCommand() const;

    const UploadFieldList& Body() const { return m_body; }
    // The body's object; null for a body that is missing or no JSON. JSON of another shape, such as an array, throws
    // std::invalid_argument before any of it is read, which the route answers as a body of the wrong shape.
    Json::Value BodyJson() const;

    // True when the host has taken this reply: false when the peer is gone, or there was an answer before.
    bool Answer(const RestReply& reply);
    bool AnswerRaw(const HostReply& reply, ByteView data);

private:
    const HostConnection m_connection;
    const UploadFieldList m_body;
    std::atomic<bool> m_answered = false;
};

using RestRequestPtr = std::shared_ptr<RestRequest>;

// ---- Values of a query or a body ----

// The text form of a member, or of its first item when it is an array, as those of a query are. Nothing when it is
// absent. A source that is an array, and a member that is an object, throw Json::Exception.
std::optional<std::string> FirstText(const Json::Value& source, const char* name);

// The value's text form as a number, when all of it is one: see ParseU32Text and ParseDecimalText.
std::optional<uint32_t> JsonTextToU32(const Json::Value& value);
std::optional<double> JsonTextToDouble(const Json::Value& value);

// A time-out in seconds as milliseconds. One that is too long for 32 bits becomes the longest.
uint32_t SecondsToMs(uint32_t seconds);
