// Running one command, and sending its answer.
#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include <corvantis/host.h>

#include "client/twain_client.h"
#include "dispatch/command_classes.h"
#include "dispatch/command_queues.h"
#include "dispatch/step_log.h"
#include "dispatch/twain_task.h"
#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/memory_budget.h"
#include "foundation/scope_exit.h"
#include "foundation/secrets.h"
#include "imaging/image_memory.h"

namespace {

// Their answers are whole files.
constexpr std::string_view kUnloggedAnswers[] = {"ConvertToBase64", "EncodeAsBase64",
                                                 "SaveSelectedImagesToBase64Binary"};

// How long an answer waits for room in the image memory, as long as a rendering does.
constexpr std::chrono::milliseconds kAnswerRoomWait{60'000};

// Of commands that commands run. A page chooses how deep its requests nest, and a stack does not grow for ever.
constexpr int kMaxNesting = 8;

class StageTimer {
public:
    explicit StageTimer(uint32_t startTicks) : m_start(startTicks) {}

    // The milliseconds of the stage that ends, as the next one begins.
    uint32_t Lap() {
        const uint32_t now = ::GetTickCount();
        return now - std::exchange(m_start, now);
    }

private:
    uint32_t m_start;
};

std::string BuildHeadersJson(const ProtocolParam& request, const Answer& answer, const std::string& domain) {
    Json::Value headers;
    headers["Access-Control-Allow-Origin"] = domain.empty() ? request.connection.origin : domain;
    if (answer.payload) {
        if (!answer.contentType.empty()) headers["Content-Type"] = answer.contentType;
        if (answer.name == "GetImageByIndex" && request.command.parameters.size() == kWebcamFrameParameters) {
            headers["Cache-Control"] = "no-store";
            headers["Content-Length"] = std::to_string(answer.payload.size());
        }
    }
    return SerializeJson(headers);
}

// A WebSocket message that the host keeps, in place of a copy, until it has been written.
bool IsKeptByHost(const ProtocolParam& request, std::string_view text, const GlobalBlock& payload) {
    return request.connection.isWebSocket && (payload || text.size() >= HostHeldTextBytes);
}

// Such an answer waits for its reader, and holds the image memory that its text and its data take, in the share of the
// page's origin: a page that leaves its answers unread waits for room as its renderings do, and keeps no other page
// from the memory.
std::optional<CMemoryBudget::Reservation> ReserveRoomToSend(const ProtocolParam& request, uint64_t bytes) {
    auto room = ImageMemoryBudget().Reserve(bytes, kAnswerRoomWait, request.connection.origin);
    if (!room) LogDebug("no room for an answer of %llu bytes", static_cast<unsigned long long>(bytes));
    return room;
}

Answer BusyAnswer(std::string method) {
    Answer answer = CreateFailure(false, ErrorCode::Busy, std::string(ErrorCodeToText(ErrorCode::Busy).value_or("")));
    answer.name = std::move(method);
    return answer;
}

Answer CancelledAnswer(const std::string& method) {
    Answer answer = CreateFailure(false, ErrorCode::UserCancelled,
                                  std::string(ErrorCodeToText(ErrorCode::UserCancelled).value_or("")));
    answer.name = method;
    return answer;
}

}  // namespace

bool TwainTask::ProcessOneCommand(QueueId queue, ProtocolParam& message) {
    CommandStruct& command = message.command;
    StageTimer timer(message.receivedTicks);
    LogStep("2. Before command actually start cost: %ums. id = [%d].", timer.Lap(), message.sequence);

    const bool mayHoldEvents = queue == QueueId::ScanAndLoad || queue == QueueId::Save;
    // A handshake or a cancel is no work that a token's revocation ends.
    const bool revocable = queue != QueueId::AtOnce;
    Answer answer;
    {
        const int32_t synchronous = mayHoldEvents && !command.eventsAllowed;
        m_lRunningSyncCommands += synchronous;
        m_lRunningCommands += revocable;
        const uint32_t revocations = m_dwRevocations;
        const bool startedCutOff = m_bCutOff;
        const ScopeExit handlerDone([&] {
            m_lRunningSyncCommands -= synchronous;
            if (revocable) EndCommand();
            m_queues->OnHandlerDone(queue);
        });
        // Judged again as it begins, after the revocations so far have been counted: the token that let it wait may
        // have been revoked meanwhile, and a later revocation is one that ends it under way.
        std::optional<Answer> refusal = revocable ? CheckAccessToken(message) : std::nullopt;
        if (refusal) {
            refusal->name = command.method;
            answer = std::move(*refusal);
        } else {
            m_pClient->ResetError();
            std::unique_lock<std::recursive_mutex> sourceChoice;
            if (ClassifyCommand(command.method) == CommandClass::Scan) sourceChoice = m_pClient->HoldSourceChoice();
            answer = CallFunction(command);
            // Whatever the handler made of its workers' end, the revocation ended it; what it did whole stands.
            const bool revoked = startedCutOff || m_dwRevocations != revocations;
            if (revocable && revoked && answer.code != ErrorCode::Success) answer = CancelledAnswer(command.method);
        }
    }
    LogStep("3. Command process cost: %ums. cmd = [%s]. id = [%d].", timer.Lap(), command.method.c_str(),
            message.sequence);

    const bool sent = SendResult(message, std::move(answer));
    LogStep("4. Command send back result cost: %ums. id = [%d].\n", timer.Lap(), message.sequence);

    if (mayHoldEvents) SendHeldEvents();
    m_collectionDue = true;
    return sent;
}

Answer TwainTask::CallFunction(CommandStruct& command) {
    Answer answer = CallHandler(command);
    if (answer.name.empty()) answer.name = command.method;
    Settle(answer);
    return answer;
}

Answer TwainTask::CallFunction(const CommandStruct& outer, std::string method, std::vector<Json::Value> parameters) {
    thread_local int nesting = 0;
    const ScopeExit leave([] { --nesting; });
    if (++nesting > kMaxNesting) {
        Answer refusal = CreateTypeError();
        refusal.name = std::move(method);
        return refusal;
    }
    CommandStruct inner{.method = std::move(method), .parameters = std::move(parameters), .host = outer.host};
    return CallFunction(inner);
}

Answer TwainTask::CallHandler(CommandStruct& command) {
    const char* method = command.method.c_str();
    const CommandRow* row = m_commandMap.Find(command.method);
    if (!row) {
        Log(LogLevel::Error, "Invalid function name: %s.", method);
        return CreateFailure(false, ErrorCode::MethodNotFound);
    }

    LogStep("Twain function [%s] begin: ", method);
    try {
        CommandCall call{*this, *m_pClient, command};
        return row->handler(call);
    } catch (const std::bad_alloc& failure) {
        Log(LogLevel::Error, "Function: %s Out of memory", command.method.c_str());
        LogDebug("Not enough memory to perform operation for function: TwainTask::Function.");
        return CreateFailure(false, ErrorCode::LowMemory, failure.what());
    } catch (const std::exception& failure) {
        Log(LogLevel::Error, "Function: %s exception: %s", command.method.c_str(), failure.what());
        return CreateFailure(false, ErrorCode::GeneralFailure, failure.what());
    }
}

void TwainTask::Settle(Answer& answer) const {
    if (!answer.code) answer.code = m_pClient->GetErrorCode();
    if (!answer.cause) answer.cause = m_pClient->GetSubErrorCode();

    const bool needsDescription = answer.code != ErrorCode::Success || answer.spellsOutSuccess;
    if (needsDescription && !answer.description) answer.description = m_pClient->GetErrorStringOfCode(*answer.code);
}

bool TwainTask::SendResult(const ProtocolParam& request, Answer answer) const {
    if (answer.kind == Answer::Kind::None) {
        LogStep("No valid value to return. result = NULL.");
        return false;
    }
    if (!request.connection.send || request.connection.connectionId == 0) {
        Log(LogLevel::Error, "Invalid send back handle. Function must be call in wesocket!");
        return false;
    }

    const std::string domain = m_pClient->GetCurrentDomain();
    std::string headers = BuildHeadersJson(request, answer, domain);
    const bool logged = std::ranges::find(kUnloggedAnswers, answer.name) == std::end(kUnloggedAnswers);
    const std::string method = answer.name;
    const bool isEvent = answer.kind == Answer::Kind::Event;
    GlobalBlock payload = std::move(answer.payload);
    std::string text = BuildResponseJson(m_strId, std::move(answer), request.command.cmdId);
    // The room stays taken until the host has written the message or dropped it. An event that finds none goes all
    // the same, for the page would miss it; an answer says that the service is busy.
    std::optional<CMemoryBudget::Reservation> room;
    if (IsKeptByHost(request, text, payload)) {
        room = ReserveRoomToSend(request, uint64_t{text.size()} + payload.size());
        if (!room && !isEvent) {
            Answer busy = BusyAnswer(method);
            headers = BuildHeadersJson(request, busy, domain);
            payload = {};
            text = BuildResponseJson(m_strId, std::move(busy), request.command.cmdId);
        }
    }
    if (AreStepsLogged()) LogStep("result json = [%s].", logged ? TextForLog(text).c_str() : "image content");
    return SendBackToHost(request.connection, text, payload, headers.c_str()) == kSent;
}
