#include "rest/replies.h"

#include "client/twain_client.h"
#include "dispatch/twain_task.h"
#include "foundation/error_text.h"
#include "foundation/image_file_type.h"
#include "foundation/json.h"
#include "foundation/log.h"

namespace {

// Tells the host to send no Content-Type.
constexpr char kNoContentType[] = "No-Content";

ErrorCode DefaultCodeOf(HttpStatus status) {
    switch (status) {
    case HttpStatus::Ok: return ErrorCode::Success;
    case HttpStatus::BadRequest: return ErrorCode::InvalidParameter;
    case HttpStatus::NotFound: return ErrorCode::InvalidValue;
    case HttpStatus::MethodNotAllowed: return ErrorCode::MethodNotSupported;
    default: return ErrorCode::GeneralFailure;
    }
}

HttpStatus StatusOfErrorCode(ErrorCode code) {
    switch (code) {
    case ErrorCode::UidNotFound: return HttpStatus::NotFound;
    case ErrorCode::InvalidPassword: return HttpStatus::Forbidden;
    case ErrorCode::StorageInUse: return HttpStatus::Locked;
    case ErrorCode::Busy: return HttpStatus::ServiceUnavailable;
    default: return HttpStatus::BadRequest;
    }
}

// A legacy client gets an error as its message alone, but for the refusals of a request before it reaches a job, which
// come as JSON, as elsewhere: of the token (401), of the origin (403), of a job that has closed or been deleted (410),
// and while the service is locked (423).
bool IsPlainTextError(const RestReply& reply, ApiVersion version) {
    if (version != ApiVersion::Legacy) return false;
    switch (reply.status) {
    case HttpStatus::Unauthorized:
    case HttpStatus::Forbidden:
    case HttpStatus::Gone:
    case HttpStatus::Locked: return false;
    default: return true;
    }
}

// Empty for data that is not recognised. An empty text has no type: it is no JSON.
std::string_view ContentTypeOf(const RestReply& reply, ApiVersion version) {
    if (reply.status == HttpStatus::NoContent) return kNoContentType;
    if (reply.error) return IsPlainTextError(reply, version) ? kPlainTextType : kJsonType;
    if (!reply.contentType.empty()) return reply.contentType;
    const GlobalBlock& data = reply.content.data;
    if (data) return GetMimeTypeFromData(data).value_or("");
    return reply.text.empty() ? kNoContentType : kJsonType;
}

std::string TextOf(const RestReply& reply, ApiVersion version) {
    if (reply.status == HttpStatus::NoContent) return {};
    if (!reply.error) return reply.text;
    if (IsPlainTextError(reply, version)) return ResolveRestError(reply.status, *reply.error).message;
    return BuildRestErrorBody(reply.status, *reply.error);
}

}  // namespace

RestReply JsonReply(const Json::Value& body, HttpStatus status) {
    return {.status = status, .text = SerializeJson(body)};
}

RestReply TextReply(std::string text, std::string contentType, HttpStatus status) {
    return {.status = status, .text = std::move(text), .contentType = std::move(contentType)};
}

RestReply DataReply(GlobalBlock data, std::string contentType) {
    return DataReply(RenderedContent{std::move(data)}, std::move(contentType));
}

RestReply DataReply(RenderedContent content, std::string contentType) {
    return {.content = std::move(content), .contentType = std::move(contentType)};
}

RestReply EmptyReply(HttpStatus status) {
    return {.status = status};
}

RestReply NoReply() {
    return {.status = HttpStatus::None};
}

RestReply ErrorReply(HttpStatus status, ErrorCode code, std::string message, Json::Value cause) {
    return {.status = status, .error = RestError{code, std::move(message), std::move(cause)}};
}

RestReply InvalidParameterReply() {
    return ErrorReply(HttpStatus::BadRequest, ErrorCode::InvalidParameter);
}

RestReply OutOfSequenceReply() {
    return ErrorReply(HttpStatus::Conflict, ErrorCode::OperationOutOfSequence);
}

RestReply CancelledReply() {
    return ErrorReply(HttpStatus::Cancelled, ErrorCode::UserCancelled);
}

RestReply TimeoutReply() {
    return ErrorReply(HttpStatus::GatewayTimeout, ErrorCode::Timeout);
}

RestReply ExceptionReply(const std::exception& failure) {
    LogDebug("unhandled exception: %s", failure.what());
    return ErrorReply(HttpStatus::BadRequest, ErrorCode::GeneralFailure);
}

RestReply ClientErrorReply(const TwainTask& task) {
    const CTwainClient& client = task.Client();
    return ErrorReply(HttpStatus::BadRequest, client.GetErrorCode(), client.GetCurrentErrorString(),
                      task.GetLastErrorJson());
}

RestReply ClientErrorReplyForCode(const TwainTask& task) {
    RestReply reply = ClientErrorReply(task);
    reply.status = StatusOfErrorCode(reply.error->code);
    return reply;
}

RestError ResolveRestError(HttpStatus status, RestError error) {
    error.code = error.code == ErrorCode::Success ? DefaultCodeOf(status) : TwainCCToErrorCode(ToInt(error.code));
    if (error.message.empty()) error.message = ErrorCodeToText(error.code).value_or("");
    if (error.message.empty()) error.message = std::to_string(ToInt(error.code));
    return error;
}

std::string BuildRestErrorBody(HttpStatus status, const RestError& error) {
    RestError resolved = ResolveRestError(status, error);
    Json::Value body;
    body["statusCode"] = ToInt(status);
    body["code"] = ToInt(resolved.code);
    body["message"] = resolved.message;
    if (!resolved.cause.isNull()) body["cause"] = std::move(resolved.cause);
    return SerializeJson(body);
}

HostReply FormatReply(const RestReply& reply, ApiVersion version) {
    Json::Value headers;
    headers["Cache-Control"] = "no-store";
    headers[kStatusHeader] = ToInt(reply.status);
    if (reply.status == HttpStatus::ServiceUnavailable) headers["Retry-After"] = std::to_string(kBusyRetrySeconds);
    const std::string_view type = ContentTypeOf(reply, version);
    if (!type.empty()) headers["Content-Type"] = std::string(type);
    return {TextOf(reply, version), SerializeJson(headers)};
}
