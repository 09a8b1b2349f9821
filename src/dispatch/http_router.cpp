#include "dispatch/http_router.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "dispatch/answer.h"
#include "dispatch/client_registry.h"
#include "dispatch/step_log.h"
#include "dispatch/twain_task.h"
#include "foundation/constants.h"
#include "foundation/error_text.h"
#include "foundation/identifiers.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/product.h"
#include "foundation/string_utils.h"
#include "foundation/url.h"
#include "service/authorization_store.h"
#include "service/connection.h"
#include "service/request_checks.h"

namespace {

constexpr std::string_view kImageRoute = "/img?";

// The URL, the HTTP method, the headers and the further values. The body parts follow them in the command.
constexpr Json::ArrayIndex kRestRequestItems = 4;

// What follows the module prefix; the whole URL when it has none.
std::string_view PathOf(std::string_view url) {
    const auto prefix = FindStringInText(url, '/' + std::string(kModulePrefix), Case::Insensitive);
    if (!prefix) return url;
    return url.substr(std::min(url.find('/', *prefix + 1), url.size()));
}

std::optional<Json::Value> ReadRestRequestArray(std::string_view text) {
    if (text.starts_with('/')) return std::nullopt;
    std::optional<Json::Value> parsed = ParseJsonString(text, JsonErrors::Quiet);
    if (!parsed || !parsed->isArray() || parsed->size() < kRestRequestItems) return std::nullopt;

    const Json::Value& request = *parsed;
    const Json::Value& headers = request[2];
    const bool wellFormed = request[0].isString() && request[1].isNumeric() && headers.isObject() &&
                            std::all_of(headers.begin(), headers.end(), std::mem_fn(&Json::Value::isString));
    if (!wellFormed) return std::nullopt;
    return parsed;
}

int32_t RouteRestRequest(VirtualTWAINClient& registry, HostConnection connection, Json::Value request,
                         std::string_view content) {
    IRestFront& rest = *registry.RestFront();
    RestDecision decision =
        rest.HandleRestfulRequest(request, std::bind_front(&VirtualTWAINClient::FindPresence, &registry));
    if (decision.kind == RestDecision::Kind::External) return rest.ProcessExternalRequest(connection, request, content);
    if (decision.kind == RestDecision::Kind::Answered) {
        return SendBackToHost(connection, decision.answer, {}, decision.headersJson.c_str());
    }

    ProtocolParam message{.connection = std::move(connection),
                          .command = {.method = kRestCommandName, .eventsAllowed = false},
                          .restRequest = std::move(decision.request)};
    std::vector<Json::Value>& parameters = message.command.parameters;
    for (Json::ArrayIndex item = 0; item < kRestRequestItems; ++item) {
        parameters.push_back(std::move(request[item]));
    }
    parameters.push_back(content.empty() ? Json::arrayValue : ParseJsonString(content).value_or(Json::Value()));
    if (decision.clientId.empty()) {
        return registry.DispatchRestCommand(NewUuidString(), VirtualTWAINClient::RestTarget::NewSession,
                                            std::move(message));
    }
    return registry.DispatchRestCommand(decision.clientId, VirtualTWAINClient::RestTarget::FoundSession,
                                        std::move(message));
}

// As a command that the gates refused is answered.
std::string DescribeRefusal(std::string name, ErrorCode code) {
    Answer refusal = CreateFailure(false, code, std::string(ErrorCodeToText(code).value_or("")));
    refusal.name = std::move(name);
    return BuildResponseJson({}, std::move(refusal), std::nullopt);
}

// One request on a prefix route. Each route is given what follows its prefix in the path.
class PrefixRequest {
public:
    PrefixRequest(VirtualTWAINClient& registry, HostConnection connection, std::string_view content)
        : m_registry(registry), m_content(content), m_message{.connection = std::move(connection)} {
        m_message.command.bodyIsBase64 = true;
    }

    int32_t Route(std::string_view path) {
        static constexpr struct {
            std::string_view prefix;
            int32_t (PrefixRequest::*serve)(std::string_view rest);
        } kRoutes[] = {
            {kImageRoute, &PrefixRequest::Image},
            {"/upload?", &PrefixRequest::Upload},
            {"/OCRPro", &PrefixRequest::Recognize},
            {"/kyr/", &PrefixRequest::CheckRecognitionRequest},
            {"/f/", &PrefixRequest::SynchronousCommand},
            {"/fa/", &PrefixRequest::Command},
            {"/file?p=", &PrefixRequest::File},
            {"/RemoveAllAuthorizations", &PrefixRequest::RemoveAllAuthorizations},
        };
        m_message.token = GetUrlQueryValue(path, "token").value_or("");
        for (const auto& [prefix, serve] : kRoutes) {
            if (path.starts_with(prefix)) return (this->*serve)(path.substr(prefix.size()));
        }
        return AnswerInvalid();
    }

private:
    int32_t Image(std::string_view query) {
        LogArrival("request image");
        return Dispatch(ImgUrlToCommand(query, "GetImageByIndex"));
    }

    int32_t Upload(std::string_view query) {
        LogArrival("upload");
        SetBody(m_content);
        return Dispatch(ImgUrlToCommand(query, "UploadFormData"));
    }

    int32_t File(std::string_view encodedPath) {
        LogArrival("request disk file");
        const std::optional<std::string> path = UrlDecodeCString(encodedPath);
        return path ? Dispatch(FileUrlToCommand(*path)) : AnswerInvalid();
    }

    // The content is the command, and after an empty line its body.
    int32_t Command(std::string_view) {
        constexpr std::string_view kSeparator = "\r\n\r\n";
        const size_t end = m_content.find(kSeparator);
        const std::string_view text = m_content.substr(0, end);
        if (text.empty()) return AnswerInvalid();
        if (end != std::string_view::npos) SetBody(m_content.substr(end + kSeparator.size()));
        return m_registry.DispatchWebSocketCommand(JsonCommand(text), std::move(m_message));
    }

    int32_t SynchronousCommand(std::string_view rest) {
        m_message.command.eventsAllowed = false;
        return Command(rest);
    }

    // Each request is a client of its own.
    int32_t Recognize(std::string_view) {
        static std::atomic<uint32_t> lastId = std::rand();
        if (const auto result = ReadRecognitionRequest()) return *result;

        Json::Value request;
        request["id"] = std::to_string(++lastId);
        request["method"] = "recognize";
        request["parameter"].append("");
        return Dispatch(std::move(request));
    }

    // A request that is in order gets no answer at all.
    int32_t CheckRecognitionRequest(std::string_view) { return ReadRecognitionRequest().value_or(0); }

    // Makes the content the body, or else answers and gives the result of that.
    std::optional<int32_t> ReadRecognitionRequest() {
        if (m_content.empty()) return AnswerInvalid();

        // Callers write their Windows paths without escapes.
        std::string request(m_content);
        ReplaceAll(request, "\\", "\\\\");
        if (ParseJsonString(request)) {
            SetBody(request);
            return std::nullopt;
        }
        return Answer(FormatString(R"({"request":%s,"code":"%d","message":"%s"})", request.c_str(),
                                   ToInt(ErrorCode::CommandParseFailed), ErrorMessageConstants::kCommandParseFailed));
    }

    // The route belongs to no client, so it judges the token of its query itself. A site's page forgets only what
    // the user decided for that site; the decisions of every site are for this machine's own pages and programs.
    int32_t RemoveAllAuthorizations(std::string_view) {
        if (const ErrorCode refusal = JudgePresentedToken(m_message.token).refusal; refusal != ErrorCode::Success) {
            return Answer(DescribeRefusal("RemoveAllAuthorizations", refusal));
        }

        const HostConnection& connection = m_message.connection;
        CAuthorizationStore& store = CAuthorizationStore::GetInstance();
        if (connection.origin.empty() || IsLoopbackOrigin(connection.origin)) {
            store.RemoveAll();
        } else {
            store.RemoveSite(GetSessionUserName(GetProcessSessionID(connection.socket).sessionId), connection.origin);
        }
        return Answer({});
    }

    void SetBody(std::string_view bytes) {
        m_message.command.body = GlobalBlock::CopyOf(AsBytes(bytes));
        if (m_message.command.body) return;
        Log(LogLevel::Error, "kvt_http_body, Websocket callback http not enough memory for %zu.", bytes.size());
    }

    int32_t Dispatch(std::optional<Json::Value> request) {
        if (!request) return AnswerInvalid();
        LogStep("Url encode json command succeed. Processing...");
        return m_registry.DispatchWebSocketCommand(JsonCommand::Of(std::move(*request)), std::move(m_message));
    }

    int32_t Answer(const std::string& text) const { return SendBackToHost(m_message.connection, text); }
    int32_t AnswerInvalid() const { return Answer("Invalid command"); }

    void LogArrival(const char* what) const {
        const HostConnection& connection = m_message.connection;
        LogStep("kvt_http_body, Websocket callback http %s %u %u.", what, connection.connectionId, connection.socket);
    }

    VirtualTWAINClient& m_registry;
    const std::string_view m_content;
    ProtocolParam m_message;
};

// Finds `key` and takes the text up to the next "&" or the end, which `text` then begins with.
std::optional<std::string> TakeValue(std::string_view& text, std::string_view key) {
    const size_t start = text.find(key);
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start + key.size());
    const std::string_view value = text.substr(0, text.find('&'));
    text.remove_prefix(value.size());
    return std::string(value);
}

}  // namespace

std::string GetVersionedModuleName() {
    std::string digits = kFileVersionText;
    std::erase_if(digits, [](char c) { return c == ',' || c == ' '; });
    return kModulePrefix + digits;
}

int32_t DistributeHttpRequest(VirtualTWAINClient& registry, HostConnection connection, std::string_view text,
                              std::string_view content) {
    if (std::optional<Json::Value> request = ReadRestRequestArray(text); request && registry.RestFront()) {
        return RouteRestRequest(registry, std::move(connection), std::move(*request), content);
    }
    return PrefixRequest(registry, std::move(connection), content).Route(PathOf(text));
}

std::string ClientIdOfImageUrl(std::string_view url) {
    return TakeValue(url, "id=").value_or("");
}

bool GetImageByUrl(VirtualTWAINClient& registry, std::string_view url, HostImageRecord& record, uint32_t& type) {
    std::string_view unread = url;
    const std::optional<std::string> id = TakeValue(unread, "id=");
    const std::optional<std::string> index = TakeValue(unread, "index=");
    if (!ContainsText(url, kImageRoute) || !id || !index) return false;
    return registry.GetClientImage(*id, *index, record, type, ContainsText(url, "webcam="));
}
