// Webviews and captures: sessions that show a page in the webview application, and answer with what that page gives.
#include "client/twain_client.h"
#include "foundation/identifiers.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "rest/restful_task.h"
#include "rest/scan_job.h"
#include "rest/socket_protocol.h"
#include "rest/webview_app.h"
#include "rest/webview_page.h"
#include "service/request_checks.h"

namespace {

constexpr char kSourceReady[] = "onSourceReady";

WebviewPage& PageOf(RestCall& call) {
    return call.task.State<WebviewPage>();
}

// ---- Replies ----

RestReply FailureReply() {
    return ErrorReply(HttpStatus::BadRequest, ErrorCode::GeneralFailure);
}

// For an application that failed, or whose session ended first; none for one that ended well.
std::optional<RestReply> FailedEndReply(const WebviewApp::End& end) {
    if (end.givenUp) return CancelledReply();
    if (!end.exitCode) return FailureReply();
    if (*end.exitCode == 0) return std::nullopt;
    return ErrorReply(HttpStatus::BadRequest, MakeSystemErrorCode(*end.exitCode));
}

RestReply UnknownQuestionReply() {
    return ErrorReply(HttpStatus::NotFound, ErrorCode::ValueOutOfRange, "The provided webview UID is invalid.");
}

RestReply BytesReply(std::string_view content) {
    GlobalBlock data = GlobalBlock::CopyOf(AsBytes(content));
    return data ? DataReply(std::move(data)) : ErrorReply(HttpStatus::BadRequest, ErrorCode::LowMemory);
}

// A page reports a failure as an object whose "code" is not 0.
RestReply PageValueReply(Json::Value value, const char* logName) {
    if (IsLogEnabled(LogLevel::Debug)) LogDebug("%s return %s", logName, TextForLog(SerializeJson(value)).c_str());
    if (!value.isObject()) return JsonReply(value);
    if (JsonMember(value, "code").asInt() == 0) return TextReply(SerializeJson(value), kPlainTextType);
    value["statusCode"] = ToInt(HttpStatus::BadRequest);
    return JsonReply(value, HttpStatus::BadRequest);
}

RestReply PageBodyReply(std::string_view content, const char* logName) {
    std::optional<Json::Value> value = content.empty() ? Json::Value() : ParseJsonString(content, JsonErrors::Quiet);
    return value ? PageValueReply(std::move(*value), logName) : BytesReply(content);
}

RestReply OutcomeReply(WebviewPage::Outcome outcome) {
    if (outcome.body) return PageBodyReply(*outcome.body, "script");
    if (outcome.value) return PageValueReply(std::move(*outcome.value), "script");
    return outcome.timedOut ? TimeoutReply() : FailureReply();
}

// ---- Opening a page ----

// `url` is empty for the default page.
std::optional<WebviewApp> OpenPage(RestCall& call, const std::string& url, const Json::Value& pageOptions,
                                   Json::Value appOptions) {
    const std::string serverOrigin = call.request.Header(kServerOriginHeader);
    appOptions["homePage"] = BuildHomePageUrl(serverOrigin, url, pageOptions);

    const std::string pageOrigin = url.empty() ? serverOrigin : NormalizeOrigin(url);
    if (!pageOrigin.empty()) call.task.AllowOrigin(pageOrigin);

    return WebviewApp::Start(appOptions,
                             {.processId = call.client.GetClientProcessId(), .sessionId = call.client.GetSessionId()});
}

RestReply CreateWebview(RestCall& call) {
    const Json::Value body = call.request.BodyJson();
    const Json::Value& appOptions = body["webviewCreateOptions"];
    Json::Value pageOptions = body["appOptions"];
    if (JsonFlag(body, "requireWebsocket")) {
        pageOptions["protocol"] = BuildWebsocketProtocol(call.request.Header(kServerOriginHeader), call.request.Path(),
                                                         call.task.GetId(), SessionKind::Webview);
    }
    if (body["timeout"].isUInt()) call.task.SetTimeout(SecondsToMs(body["timeout"].asUInt()));
    call.task.RestartClock();

    const std::optional<WebviewApp> app = OpenPage(call, body["url"].asString(), pageOptions, appOptions);
    if (!app) return FailureReply();
    if (JsonFlag(appOptions, "async")) {
        call.task.KeepSession();
        Json::Value created;
        created[SessionUidMember(SessionKind::Webview)] = call.task.GetId();
        return JsonReply(created, HttpStatus::Created);
    }

    const WebviewApp::End end = app->WaitForExit(call.task.EndEvent());
    const std::optional<std::string> result = PageOf(call).TakeAppData();
    if (result) return PageBodyReply(*result, "view");
    return FailedEndReply(end).value_or(EmptyReply(HttpStatus::Ok));
}

RestReply CreateCapture(RestCall& call) {
    const Json::Value body = call.request.BodyJson();
    const Json::Value& appOptions = body["appCreateOptions"];
    Json::Value pageOptions = body["appOptions"];
    pageOptions["clientuid"] = call.task.GetId();

    const std::optional<WebviewApp> app = OpenPage(call, appOptions["homePage"].asString(), pageOptions, appOptions);
    if (!app) return FailureReply();
    if (std::optional<RestReply> failed = FailedEndReply(app->WaitForExit(call.task.EndEvent()))) {
        return std::move(*failed);
    }

    const auto result = ParseJsonString(PageOf(call).TakeAppData().value_or(""), JsonErrors::Quiet);
    return result && !result->empty() ? JsonReply(*result) : EmptyReply(HttpStatus::Ok);
}

RestReply SetAppData(RestCall& call) {
    PageOf(call).SetAppData(call.request.Body());
    return EmptyReply(HttpStatus::Ok);
}

// ---- Scripts and sources ----

// Its callback is the request's own path, followed by its id.
WebviewPage::Question NewQuestion(const RestRequest& request, HttpMethod callbackMethod) {
    WebviewPage::Question question{.id = GenerateUid(), .message = {}, .timeoutMs = request.timeoutMs};
    Json::Value& callback = question.message["callback"];
    callback["url"] = request.Header(kServerOriginHeader) + std::string(request.Path()) + '/' + question.id;
    callback["method"] = std::string(GetHttpMethodName(callbackMethod));
    return question;
}

RestReply RunWebviewScript(RestCall& call) {
    const Json::Value script = call.request.BodyJson()["script"];
    if (!script.isString()) return InvalidParameterReply();

    WebviewPage::Question question = NewQuestion(call.request, HttpMethod::Post);
    Json::Value& message = question.message;
    message[SessionUidMember(SessionKind::Webview)] = call.task.GetId();
    message["method"] = RestWsMethodNames::kRun;
    message["script"] = script;
    message["websocket"]["response"] =
        BuildWebsocketResponse(call.task.GetId(), RestWsMethodNames::kRun, SessionKind::Webview);

    LogDebug("send %s request begin.", TextForLog(script.asString()).c_str());
    WebviewPage::Outcome outcome = PageOf(call).Ask(call.task, question);
    LogDebug("script request end.");
    return OutcomeReply(std::move(outcome));
}

RestReply SetScriptResult(RestCall& call) {
    const bool expected = PageOf(call).AnswerWithBody(call.request.pathSegments.back(), call.request.Body());
    return expected ? EmptyReply(HttpStatus::Ok) : UnknownQuestionReply();
}

RestReply PostWebviewSource(RestCall& call) {
    WebviewPage::Question question = NewQuestion(call.request, HttpMethod::Get);
    question.source = call.keptRequest;
    Json::Value& message = question.message;
    message[SessionUidMember(SessionKind::Webview)] = call.task.Job().GetWebviewUid();
    message["method"] = RestWsMethodNames::kEvent;
    message["evt"]["name"] = kSourceReady;
    message["evt"]["info"] = "";
    message["websocket"]["response"] = BuildWebsocketResponse(call.task.GetId(), kSourceReady, SessionKind::Webview);

    LogDebug("send source request begin.");
    WebviewPage::Outcome outcome = PageOf(call).Ask(call.task, question);
    LogDebug("source request end.");
    return OutcomeReply(std::move(outcome));
}

RestReply GetWebviewSource(RestCall& call) {
    const std::optional<RestRequestPtr> source = PageOf(call).FindSource(call.request.pathSegments.back());
    if (!source) return UnknownQuestionReply();
    if (!*source) return OutOfSequenceReply();

    const std::string& content = (*source)->Body().GetField(0).content;
    return ParseJsonString(content, JsonErrors::Quiet) ? TextReply(content, kJsonType) : BytesReply(content);
}

void OnSourceReady(TwainRestfulTask& task, CommandStruct& message) {
    task.State<WebviewPage>().AnswerSource(message.parameters.empty() ? Json::Value() : message.parameters.front());
}

}  // namespace

RestFamily WebviewRoutes() {
    using enum RestScope;
    using enum RestThread;
    static constexpr RestRow kRows[] = {
        {RouteId::CreateWebview, CreateWebview, OpensSession, Pool, &STokenClaims::CanLaunchApp},
        {RouteId::SetWebviewResult, SetAppData, InSession, Host},
        {RouteId::DeleteWebview, DeleteSession, OnSession, Host},
        {RouteId::RunWebviewScript, RunWebviewScript, InSession},
        {RouteId::SetScriptResult, SetScriptResult, InSession, Host},
        {RouteId::PostWebviewSource, PostWebviewSource, InSession},
        {RouteId::GetWebviewSource, GetWebviewSource, InSession},
        {RouteId::CreateCapture, CreateCapture, OpensSession, Pool, &STokenClaims::CanLaunchApp},
        {RouteId::SetCaptureResult, SetAppData, InSession, Host},
    };
    return kRows;
}

SocketMessageRow SourceReadyMessage() {
    return {kSourceReady, OnSourceReady};
}
