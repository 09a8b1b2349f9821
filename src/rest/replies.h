// What a REST request is answered with. A reply is a plain value: RestRequest::Answer sends it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "foundation/memory_budget.h"
#include "rest/routes.h"

class TwainTask;

enum class HttpStatus : uint32_t {
    None = 0,
    Ok = 200,
    Created = 201,
    NoContent = 204,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    Conflict = 409,
    Gone = 410,
    Locked = 423,
    TooManyRequests = 429,
    Cancelled = 499,
    ServiceUnavailable = 503,
    GatewayTimeout = 504,
    VersionNotSupported = 505,
};

inline constexpr char kStatusHeader[] = "http-status-code";  // by which the host is told the status
inline constexpr char kJsonType[] = "application/json";
inline constexpr char kPlainTextType[] = "text/plain";
inline constexpr char kNoSuchEndpoint[] = "This requested endpoint does not exist.";

struct RestError {
    ErrorCode code = ErrorCode::Success;  // Success stands for the status's own code
    std::string message = {};             // when empty, the code's text
    Json::Value cause = {};
};

// A rendered file, and the room in the image memory that its making reserved. The file stays in memory until the host
// has written or dropped the answer that carries it, and the room with it.
struct RenderedContent {
    GlobalBlock data = {};
    std::optional<CMemoryBudget::Reservation> room = {};

    explicit operator bool() const { return !!data; }
};

// What a client that is told that the service is busy (503) is asked to wait before it tries again.
inline constexpr uint32_t kBusyRetrySeconds = 10;

struct RestReply {
    HttpStatus status = HttpStatus::Ok;
    std::string text = {};
    RenderedContent content = {};         // in place of a text
    std::string contentType = {};         // when empty: JSON, what the data looks like, or none for an empty text
    std::optional<RestError> error = {};  // makes the text, in the form of the request's API version
};

RestReply JsonReply(const Json::Value& body, HttpStatus status = HttpStatus::Ok);
RestReply TextReply(std::string text, std::string contentType, HttpStatus status = HttpStatus::Ok);
RestReply DataReply(GlobalBlock data, std::string contentType = {});
RestReply DataReply(RenderedContent content, std::string contentType = {});
// Without a body, and so without a type.
RestReply EmptyReply(HttpStatus status = HttpStatus::NoContent);
// For a handler that has answered already, or has kept the request to answer it later.
RestReply NoReply();

RestReply ErrorReply(HttpStatus status, ErrorCode code, std::string message = {}, Json::Value cause = {});
RestReply InvalidParameterReply();  // 400
RestReply OutOfSequenceReply();     // 409
RestReply CancelledReply();         // 499
RestReply TimeoutReply();           // 504
// 400 with -1001 and that code's own text; the exception's is logged.
RestReply ExceptionReply(const std::exception& failure);

// The error that the task's client has for this thread, with its text and cause, as 400.
RestReply ClientErrorReply(const TwainTask& task);
// The same, but 404, 403 and 423 for a document that is unknown, protected or in use, and 503 while the service is
// busy.
RestReply ClientErrorReplyForCode(const TwainTask& task);

// The code and the message as a body shows them.
RestError ResolveRestError(HttpStatus status, RestError error);
// {"cause", "code", "message", "statusCode"}
std::string BuildRestErrorBody(HttpStatus status, const RestError& error);

// A reply as the host takes it, but for its data.
struct HostReply {
    std::string text;
    std::string headersJson;
};
HostReply FormatReply(const RestReply& reply, ApiVersion version);
