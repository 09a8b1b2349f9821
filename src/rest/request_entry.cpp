// The way of a request through its task: origin, token, the session's state, and then its handler.
#include "client/twain_client.h"
#include "dispatch/rest_front.h"
#include "foundation/log.h"
#include "rest/access.h"
#include "rest/restful_task.h"
#include "rest/socket_protocol.h"
#include "service/request_checks.h"

namespace {

// Where the router puts the body among the command's parameters.
constexpr size_t kBodyParameter = 4;

RestReply OriginRefusal() {
    return ErrorReply(HttpStatus::Forbidden, ErrorCode::OriginMismatch);
}

RestReply WrongStatusReply(const RestRow& row) {
    LogDebug("wrong job status for %u", ToInt(row.route));
    return OutOfSequenceReply();
}

// Any other request's "timeout" becomes that of its session.
bool BoundsOnlyItsOwnWait(RouteId route) {
    return route == RouteId::RunWebviewScript || route == RouteId::PostWebviewSource;
}

void AnswerSocketMessage(const ProtocolParam& message, const RestReply& reply) {
    const HostReply formatted = FormatReply(reply, ApiVersion::Library);
    SendBackToHost(message.connection, formatted.text, {}, formatted.headersJson.c_str());
}

}  // namespace

bool TwainRestfulTask::HandleCommand(ProtocolParam message) {
    auto* const parsed = std::any_cast<SRestfulAPIRequest>(&message.restRequest);
    if (!parsed) return ProcessSocketMessage(std::move(message));

    const auto request = std::make_shared<RestRequest>(std::move(*parsed), message.connection,
                                                       message.command.parameters.at(kBodyParameter));
    ProcessRestRequest(request, message);

    TaskStatus unknown = TaskStatus::Unknown;
    if (m_nJobStatus.compare_exchange_strong(unknown, TaskStatus::Completed)) {
        LogDebug("not sure why job status is non, set it as completed, avoid cannot be deleted");
        m_closeSeconds = 0;
    }
    return true;
}

void TwainRestfulTask::ProcessRestRequest(const RestRequestPtr& request, const ProtocolParam& message) {
    const RestRow* const row = FindRestRow(request->routeId);
    std::optional<RestReply> refusal;
    if (!row) refusal = ErrorReply(HttpStatus::NotFound, ErrorCode::MethodNotFound, kNoSuchEndpoint);
    if (!refusal && !CheckRequestOrigin(message.connection.origin)) refusal = OriginRefusal();
    if (!refusal) refusal = CheckToken(*request, *row);
    if (!refusal) refusal = CheckSession(*request, *row);
    if (refusal) {
        request->Answer(*refusal);
        return;
    }

    m_dwApiVersion = request->apiVersion;
    if (row->thread == RestThread::Host) return RunHandler(*row, request);

    // Workers and applications are started as the user behind the session's first connection.
    if (message.connection.socket != 0) Client().SetClientSocket(message.connection.socket, message.command.ipFrom);
    NoteSender(message);
    StartHandler(*row, request);
}

// A request without a token is judged by the last one that the session was shown.
std::optional<RestReply> TwainRestfulTask::CheckToken(const RestRequest& request, const RestRow& row) {
    const std::optional<STokenClaims> presented = ResolveRequestClaims(request);
    if (presented) SetClaims(*presented);
    // Noted before the token is judged: a revocation that comes after the judgement then finds the session.
    if (presented && row.scope == RestScope::OpensSession) NoteOpener(presented->GetUid());
    if (row.route == RouteId::ServerLogin) return std::nullopt;
    return CheckRestAccess(presented ? *presented : GetClaims(), row.right);
}

std::optional<RestReply> TwainRestfulTask::CheckSession(const RestRequest& request, const RestRow& row) {
    if (row.route == RouteId::GetJobStatus) return std::nullopt;
    if (m_bClosing) {
        LogDebug("timeout to be disposed");
        return ErrorReply(HttpStatus::Gone, ErrorCode::InvalidValue);
    }
    if (request.timeoutMs != 0 && !BoundsOnlyItsOwnWait(row.route)) SetTimeout(request.timeoutMs);

    if (row.scope == RestScope::OneOff || row.scope == RestScope::OpensSession) {
        TaskStatus unknown = TaskStatus::Unknown;
        if (!m_nJobStatus.compare_exchange_strong(unknown, TaskStatus::Running)) return WrongStatusReply(row);
        if (row.scope == RestScope::OneOff) m_closeSeconds = 0;
        // A creator without an origin leaves the session to be bound to a page's, and must not be locked out by that.
        AllowOrigin(NormalizeOrigin(request.Connection().origin));
        return std::nullopt;
    }
    if (row.scope == RestScope::InSession && m_bDeleted) {
        LogDebug("job not exist");
        return ErrorReply(HttpStatus::Gone, ErrorCode::UserCancelled);
    }
    if (m_nJobStatus == TaskStatus::Unknown) return WrongStatusReply(row);
    return std::nullopt;
}

void TwainRestfulTask::StartHandler(const RestRow& row, const RestRequestPtr& request) {
    LogDebug("run task %u later", ToInt(row.route));
    {
        const std::scoped_lock lock(m_lockData);
        if (m_strServerOrigin.empty()) m_strServerOrigin = request->Header(kServerOriginHeader);
        if (m_strServerOrigin.ends_with('/')) m_strServerOrigin.pop_back();
        if (m_pJobRequest.expired()) {
            m_pJobRequest = request;
        } else {
            LogDebug("use existing job %u", ToInt(row.route));
        }
    }
    // A one-off request is the only one of its task, which nothing else waits for: its handler runs on the caller's
    // thread, within the host's bound on calls, where a crowd of them would take a thread of the pool each.
    if (row.scope == RestScope::OneOff) return RunHere([this, &row, &request] { RunHandler(row, request); });
    try {
        Run([this, &row, request] { RunHandler(row, request); });
    } catch (const std::exception& failure) {
        LogDebug("unhandled exception: %s", failure.what());
        request->Answer(ErrorReply(HttpStatus::TooManyRequests, ErrorCode::MaxConnections));
        EndFirstRequest(row);
    }
}

void TwainRestfulTask::RunHandler(const RestRow& row, const RestRequestPtr& request) {
    try {
        RestCall call{*this, Client(), *request, request};
        request->Answer(row.handler(call));
    } catch (const std::exception& failure) {
        request->Answer(ExceptionReply(failure));
    }
    EndFirstRequest(row);
}

void TwainRestfulTask::EndFirstRequest(const RestRow& row) {
    const bool isFirst = row.scope == RestScope::OneOff || row.scope == RestScope::OpensSession;
    if (isFirst && !m_bKeepSession) SetStatus(TaskStatus::Completed);
}

bool TwainRestfulTask::ProcessSocketMessage(ProtocolParam message) {
    if (!CheckRequestOrigin(message.connection.origin)) {
        AnswerSocketMessage(message, OriginRefusal());
        return true;
    }

    const std::string& method = message.command.method;
    if (method == RestWsMethodNames::kInit) {
        UpdateConnection(message);
        AnswerSocketMessage(message, ErrorReply(HttpStatus::Ok, ErrorCode::Success));
        return true;
    }
    if (const SocketMessageRow* row = FindSocketMessageRow(method)) {
        row->handler(*this, message.command);
        return true;
    }

    // A session has no command queues. Its commands come by its "process" route, which asks for the API key.
    const CommandRow* command = m_commands.Find(method);
    if (!command || command->commandClass == CommandClass::Immediate) {
        return TwainTask::HandleCommand(std::move(message));
    }
    AnswerSocketMessage(message, ErrorReply(HttpStatus::MethodNotAllowed, ErrorCode::MethodNotSupported));
    return true;
}

RestReply DeleteSession(RestCall& call) {
    call.task.Delete(call.keptRequest);
    return NoReply();
}
