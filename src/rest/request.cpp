#include "rest/request.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/secrets.h"
#include "foundation/string_utils.h"
#include "foundation/url.h"
#include "service/request_checks.h"

namespace {

// The items of the host's array.
enum Item : Json::ArrayIndex { kUrl, kMethod, kHeaders, kFields };

constexpr std::string_view kVersionPath = "/api/server/version";
constexpr uint32_t kNoTimeout = 0xFFFFFFFF;

std::optional<RestRefusal> CheckKey(const SRestfulAPIRequest& request) {
    if (request.Path() == kVersionPath || CheckApiKey(request.Header("KVT-API-KEY"))) return std::nullopt;
    return RestRefusal{HttpStatus::Unauthorized, {ErrorCode::GeneralFailure, "API key is missing or invalid."}};
}

std::optional<RestRefusal> FindRoute(SRestfulAPIRequest& request) {
    RouteMatch match = MatchRoute(request.method, request.Path());
    if (match.routeId != RouteId::None) {
        request.routeId = match.routeId;
        request.apiVersion = match.path->GetApiVersion();
        request.uid = std::move(match.uid);
        return std::nullopt;
    }

    LogDebug("not support url: %s or method %u", std::string(request.Path()).c_str(), ToInt(request.method));
    if (!match.path) return RestRefusal{HttpStatus::NotFound, {ErrorCode::MethodNotFound, kNoSuchEndpoint}};
    const std::string allowed = match.path->JoinAllowedMethods();
    return RestRefusal{HttpStatus::MethodNotAllowed,
                       {ErrorCode::MethodNotFound, "This endpoint only supports " + allowed + "."},
                       allowed};
}

// The header is only checked: the path decides the version.
std::optional<RestRefusal> CheckApiVersion(const SRestfulAPIRequest& request) {
    const std::string text = request.Header("KVT-API-VERSION");
    const std::optional<uint32_t> version = ParseU32Text(text);
    if (text.empty() || version == ToInt(ApiVersion::Legacy) || version == ToInt(ApiVersion::Current)) {
        return std::nullopt;
    }
    return RestRefusal{HttpStatus::VersionNotSupported, {ErrorCode::ScriptOutdated, "version not supported."}};
}

// A query that is malformed does not refuse the request.
void ParseRestPathAndQuery(SRestfulAPIRequest& request) {
    const std::string_view path = request.Path();
    request.pathSegments = SplitString(path.substr(MatchApiPrefix(path).value_or("").size()), '/');
    if (path.size() == request.url.size()) return;
    if (!ParseQueryParameters(std::string_view(request.url).substr(path.size() + 1), request.query)) return;

    const uint32_t seconds = ParseU32Text(FirstText(request.query, "timeout").value_or("")).value_or(kNoTimeout);
    if (seconds != kNoTimeout) request.timeoutMs = SecondsToMs(seconds);
}

void LogReply(const RestReply& reply, uint32_t connectionId) {
    if (!IsLogEnabled(LogLevel::Debug)) return;
    if (reply.error) {
        LogDebug("send error back:%s, code:%d, request id:%u", TextForLog(reply.error->message).c_str(),
                 ToInt(reply.error->code), connectionId);
    } else {
        LogDebug("send back:%s, size:%zu, request id:%u", TextForLog(reply.text).c_str(), reply.content.data.size(),
                 connectionId);
    }
}

}  // namespace

std::string SRestfulAPIRequest::Header(const char* name) const {
    return JsonText(headers, name);
}

SRestfulAPIRequest ParseRestRequest(const Json::Value& request) {
    SRestfulAPIRequest parsed{.url = request[kUrl].asString(),
                              .method = static_cast<HttpMethod>(request[kMethod].asInt()),
                              .headers = request[kHeaders],
                              .fields = request[kFields]};
    parsed.refusal = CheckKey(parsed);
    if (!parsed.refusal) parsed.refusal = FindRoute(parsed);
    if (!parsed.refusal) parsed.refusal = CheckApiVersion(parsed);
    if (!parsed.refusal) ParseRestPathAndQuery(parsed);
    return parsed;
}

bool ParseQueryParameters(std::string_view text, Json::Value& query) {
    for (const std::string& field : SplitString(text, '&')) {
        const std::vector<std::string> sides = SplitString(field, '=');
        if (sides.empty() || sides.size() > 2) {
            LogDebug("Invalid query parameter format");
            return false;
        }
        query[UrlDecode(sides[0])].insert(0, sides.size() == 2 ? UrlDecode(sides[1]) : std::string());
    }
    return true;
}

RestRequest::RestRequest(SRestfulAPIRequest parsed, HostConnection connection, const Json::Value& bodyParts)
    : SRestfulAPIRequest(std::move(parsed)), m_connection(std::move(connection)), m_body(bodyParts) {}

Json::Value RestRequest::BodyJson() const {
    Json::Value body = ParseBodyFieldJson(m_body);
    if (!body.isNull() && !body.isObject()) throw std::invalid_argument("the body is no JSON object");
    return body;
}

RestRequest::~RestRequest() {
    if (!m_answered) Answer(CancelledReply());
}

CommandStruct RestRequest::AsCommand() const {
    return {.eventsAllowed = false, .host = m_connection.functions};
}

bool RestRequest::Answer(const RestReply& reply) {
    if (reply.status == HttpStatus::None || m_answered) return false;
    LogReply(reply, m_connection.connectionId);
    return AnswerRaw(FormatReply(reply, apiVersion), reply.content.data);
}

bool RestRequest::AnswerRaw(const HostReply& reply, ByteView data) {
    if (m_answered.exchange(true)) return false;
    return SendBackToHost(m_connection, reply.text, data, reply.headersJson.c_str()) == kSent;
}

std::optional<std::string> FirstText(const Json::Value& source, const char* name) {
    if (!source.isMember(name)) return std::nullopt;
    const Json::Value& member = source[name];
    return (member.isArray() ? member[0] : member).asString();
}

std::optional<uint32_t> JsonTextToU32(const Json::Value& value) {
    return ParseU32Text(value.asString());
}

std::optional<double> JsonTextToDouble(const Json::Value& value) {
    return ParseDecimalText<double>(value.asString());
}

uint32_t SecondsToMs(uint32_t seconds) {
    constexpr uint32_t kMsPerSecond = 1000;
    return std::min(seconds, UINT32_MAX / kMsPerSecond) * kMsPerSecond;
}
