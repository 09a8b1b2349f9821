// The way of a message through the gates of its task, and the socket that the task counts as its page's.
#include "client/twain_client.h"
#include "dispatch/command_classes.h"
#include "dispatch/command_queues.h"
#include "dispatch/page_waits.h"
#include "dispatch/step_log.h"
#include "dispatch/twain_task.h"
#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/error_text.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/request_checks.h"

namespace {

// A page's version, with its ";", may be any part of this.
constexpr std::string_view kSupportedScriptVersions = "10.0.1;12.0.0;18.5.0;";

bool IsHandshake(const ProtocolParam& message) {
    return message.command.method == "ActiveUI";
}

// Any page may ask which service is installed.
bool IsVersionQuery(const ProtocolParam& message) {
    return message.command.method == "VersionInfo";
}

Answer CreateRefusal(ErrorCode code) {
    return CreateFailure(false, code, std::string(ErrorCodeToText(code).value_or("")));
}

}  // namespace

bool TwainTask::HandleCommand(ProtocolParam message) {
    message.sequence = ++m_lSequence;
    LogStep("Get the number.%d command.", message.sequence);

    const CommandRow* row = m_commandMap.Find(message.command.method);
    if (!row) return Refuse(message, CreateSuccess(true));
    if (IsVersionQuery(message) && !AdmitsOrigin(message.connection.origin)) {
        message.command.parameters.clear();  // a stranger may read the version, but not set it
        return ProcessOneCommand(QueueId::AtOnce, message);
    }

    if (auto refusal = CheckGates(message)) return Refuse(message, std::move(*refusal));
    const bool immediate = row->commandClass == CommandClass::Immediate;
    if (auto refusal = immediate ? std::nullopt : CheckAccessToken(message)) {
        Refuse(message, std::move(*refusal));
        return true;
    }
    if (!NoteSender(message)) return false;

    // Here and not when the command starts: one that waited through a reconnection would bring back a dead channel.
    UpdateConnection(message);
    BindSocket(message);
    return immediate ? ProcessOneCommand(QueueId::AtOnce, message) : Enqueue(row->commandClass, std::move(message));
}

// Answers in place of a handler, so the client's error has no part in it.
bool TwainTask::Refuse(const ProtocolParam& message, Answer answer) const {
    answer.name = message.command.method;
    return SendResult(message, std::move(answer));
}

bool TwainTask::AdmitsOrigin(const std::string& origin) const {
    return m_pClient->AdmitsOrigin(origin) || IsOriginAllowed(origin);
}

std::optional<Answer> TwainTask::CheckGates(const ProtocolParam& message) {
    if (IsVersionQuery(message)) return std::nullopt;

    const std::string& origin = message.connection.origin;
    if (!m_pClient->SetDomain(origin) && !IsOriginAllowed(origin)) return CreateRefusal(ErrorCode::OriginMismatch);

    // An echo releases work that began before the page shook hands again, and would otherwise wait for good.
    const std::string version = GetClientVersion();
    if (IsHandshake(message) || IsEchoedEvent(message.command.method) || version.empty() ||
        ContainsText(kSupportedScriptVersions, version)) {
        return std::nullopt;
    }
    return CreateFailure(false, ErrorCode::ScriptOutdated, ErrorMessageConstants::kScriptOutdated);
}

std::optional<Answer> TwainTask::CheckAccessToken(const ProtocolParam& message) const {
    if (!message.connection.isWebSocket) {
        const std::scoped_lock lock(m_lock);
        if (!m_strToken.empty() && !ConstantTimeEquals(message.token, m_strToken)) {
            LogDebug("not the same token");
            return CreateRefusal(ErrorCode::ServiceDisallowed);
        }
    }
    const ErrorCode refusal = ValidateAccessToken().refusal;
    return refusal == ErrorCode::Success ? std::nullopt : std::optional(CreateRefusal(refusal));
}

bool TwainTask::NoteSender(const ProtocolParam& message) {
    const HostConnection& sender = message.connection;
    m_pClient->SetBrowserType(sender.browserType);
    m_pfnHostModuleCallEx = sender.functions.moduleCallEx;

    // The bound socket's peer was judged when it was bound.
    const SocketHandle bound = m_pClient->GetClientSocket();
    if (sender.socket == 0 || sender.socket == bound || IsLocalPeer(message.command.ipFrom, sender.socket)) return true;

    // A request that the browser has cancelled must not cost its page the rights of a local one.
    if (bound != 0 && GetPeerAddress(sender.socket).empty()) return false;
    m_pClient->RevokeLocalAccess();
    return true;
}

void TwainTask::UpdateConnection(const ProtocolParam& message) {
    if (!message.connection.isWebSocket) return;
    const std::scoped_lock lock(m_lock);
    m_eventChannel.connection = message.connection;
    m_eventChannel.command.cmdId = message.command.cmdId;
}

// A handshake over a new WebSocket replaces the old one, whose close the host may not have noticed yet.
void TwainTask::BindSocket(const ProtocolParam& message) {
    const HostConnection& sender = message.connection;
    if (sender.socket == 0 || (!IsHandshake(message) && GetClientVersion().empty())) return;

    const std::scoped_lock lock(m_socketLock);
    const SocketHandle bound = m_pClient->GetClientSocket();
    if (bound == sender.socket) return;
    if (bound != 0) {
        if (!IsHandshake(message) || !sender.isWebSocket) return;
        m_pClient->ResetClientSocket(bound);
        m_waits->GiveUp();
    }
    m_pClient->SetClientSocket(sender.socket, message.command.ipFrom);
    m_boundToWebSocket = sender.isWebSocket;
}

// True when the events went out on that socket, whose handle will soon be another connection's.
bool TwainTask::LeaveEventChannel(uint32_t socket) {
    const std::scoped_lock lock(m_lock);
    if (m_eventChannel.connection.socket != socket) return false;
    m_eventChannel.connection.socket = 0;
    return true;
}

// A page that has gone hears no answer: its transfers are given up, as on its cancel.
bool TwainTask::OnSocketClosed(uint32_t socket) {
    const bool pageGone = LeavePageSocket(socket);
    if (pageGone) m_pClient->SetCancel();
    return pageGone;
}

bool TwainTask::LeavePageSocket(uint32_t socket) {
    if (socket == 0) return false;
    const bool carriedEvents = LeaveEventChannel(socket);
    const SocketHandle bound = m_pClient->GetClientSocket();
    if (bound != socket) {
        if (carriedEvents) m_waits->GiveUp();
        return carriedEvents && bound == 0;  // a page that never shook hands is known by its event channel alone
    }

    const std::scoped_lock lock(m_socketLock);
    if (!m_pClient->ResetClientSocket(socket)) return false;
    // HTTP connections come and go. The session lasts, and its next request binds another.
    if (!m_boundToWebSocket) return false;
    SetClientVersion({});
    m_waits->GiveUp();
    return true;
}

bool TwainTask::Enqueue(CommandClass commandClass, ProtocolParam message) {
    const CommandStruct& command = message.command;
    if (const auto quality = RequestedStreamQuality(command)) m_pClient->SetWebcamFrameQuality(*quality);
    if (m_bValid && IsLiveWebcamFrameRequest(command)) return m_webcamStream.Start(message.connection);

    switch (IsOcrJob(command) ? m_queues->PushOcrCommand(message) : m_queues->PushCommand(commandClass, message)) {
    case CommandQueues::Admission::Queued: return true;
    case CommandQueues::Admission::ScanConflict: Refuse(message, CreateRefusal(ErrorCode::Busy)); return true;
    case CommandQueues::Admission::Stopped: LogDebug("Server stopping, drop the command."); break;
    }
    return false;
}
