// The handshake with which a page opens its session, the session's access token, and its end.
#include <set>
#include <shared_mutex>

#include "client/twain_client.h"
#include "dispatch/page_waits.h"
#include "dispatch/parameters.h"
#include "dispatch/twain_task.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/product.h"
#include "foundation/secrets.h"
#include "service/server_certificate.h"
#include "service/settings.h"
#include "service/token_policy.h"
#include "service/token_store.h"

namespace {

constexpr uint32_t kCloseSecondsAfterDispose = 1;

// Every task, so that a revocation finds what rests on the token.
struct TaskList {
    std::shared_mutex lock;
    std::set<TwainTask*> tasks;
};

Immortal<TaskList> g_taskList;

// The positions of the parameters of "ActiveUI".
namespace Handshake {
enum : size_t { kVersion, kSessionName, kIdMode, kReserved, kSsl, kDetailLevel, kCloseTimeout, kToken };
}

// Reading stops at the first parameter of the wrong type, so that nothing after it is applied.
class HandshakeReader : public ParameterReader {
public:
    using ParameterReader::ParameterReader;

    template <class T>
    std::optional<T> Next(size_t position) {
        return Failed() ? std::nullopt : Find<T>(position);
    }
};

void ApplyClientOptions(HandshakeReader& read, CTwainClient& client) {
    // The name counts only together with the mode.
    if (read.Count() > Handshake::kIdMode) {
        if (auto name = read.Next<std::string>(Handshake::kSessionName)) client.SetSessionId(std::move(*name));
        if (const auto mode = read.Next<int32_t>(Handshake::kIdMode)) client.SetImageIdMode(*mode == 1);
    }
    read.Next<std::string>(Handshake::kReserved);
    if (const auto ssl = read.Next<bool>(Handshake::kSsl)) client.SetIfSSL(*ssl);
}

Answer DescribeService(const CTwainClient& client, bool detailed, bool forwarded, bool firstHandshake) {
    std::vector<Json::Value> facts = {
        true, GetInstanceId(), kProductTitle, GetServiceVersion(), ToInt(GetServiceMode()), "win"};
    if (detailed)
        facts.insert(facts.end(), {kFileVersionText, "64", PrepareServerCertificate(client.GetCurrentDomain())});
    facts.insert(facts.end(), {client.GetLocalAccess(), forwarded, ToInt(ReadWorkModeSetting()), firstHandshake});
    return CreateResultList(std::move(facts));
}

bool HasExpired(const STokenClaims& claims) {
    if (!claims.IsExpired()) return false;
    LogDebug("Token was expired in %lld.", claims.GetExpiresIn());
    return true;
}

Answer SendEventToScannerUI(CommandCall& call) {
    const std::vector<Json::Value>& parameters = call.command.parameters;
    if (parameters.size() != 1) return RefuseParameterCount();
    if (!parameters[0].isObject()) return RefuseParameterType();
    if (!call.client.SendEventToScannerUI(parameters[0])) return RefuseParameterType();
    return CreateSuccess(true);
}

}  // namespace

CommandFamily TwainTask::OwnCommands() {
    const auto activeUI = [](CommandCall& call) { return call.task.ActiveUI(call.command); };
    const auto dispose = [](CommandCall& call) {
        call.task.Dispose();
        return CreateResult(true);
    };
    const auto releaseWait = [](CommandCall& call) { return call.task.OnEventResponse(call.command); };
    const auto ignore = [](CommandCall&) { return NoAnswer(); };

    static const CommandRow rows[] = {
        {"ActiveUI", activeUI},
        {"dispose", dispose},
        {"SendEventToScannerUI", SendEventToScannerUI},
        {"OnPreAllTransfers", releaseWait},
        {"OnPreTransfer", releaseWait},
        {"OnPostTransfer", releaseWait},
        {"OnPostLoad", releaseWait},
        {"OnGetFilePath", releaseWait},
        {"OnCaptureStart", ignore},
        {"OnCaptureSuccess", ignore},
        {"OnCaptureError", ignore},
    };
    return rows;
}

Answer TwainTask::ActiveUI(const CommandStruct& command) {
    SetClientVersion({});

    HandshakeReader read(command);
    const std::string version = read.Next<std::string>(Handshake::kVersion).value_or("10.0");
    ApplyClientOptions(read, *m_pClient);
    const int32_t detailLevel = read.Next<int32_t>(Handshake::kDetailLevel).value_or(0);
    if (const auto seconds = read.Next<int32_t>(Handshake::kCloseTimeout)) m_dwCloseTimeout = *seconds;
    const bool tokensRequired = IsTokenPolicyRequired(GetTokenPolicy().tokenPolicy);
    const auto token = tokensRequired ? read.Next<std::string>(Handshake::kToken) : std::nullopt;
    if (read.Failed()) return read.Refusal();

    if (const ErrorCode refusal = token ? StartTokenSession(*token) : ErrorCode::Success;
        refusal != ErrorCode::Success) {
        m_pClient->CloseWorkerProcess();
        return CreateFailure(false, refusal, "");
    }

    SetClientVersion(version + ';');
    m_pClient->PingWorker();
    const bool first = ++m_dwActiveUICount == 1;
    Answer answer = DescribeService(*m_pClient, detailLevel >= 1, !command.ipFrom.empty(), first);
    if (!first) m_pClient->NotifyImageListState();
    return answer;
}

ErrorCode TwainTask::StartTokenSession(const std::string& token) {
    const STokenClaims claims = GetTokenPolicy().IsLocked() ? STokenClaims() : ResolveAccessToken(token);
    {
        const std::scoped_lock lock(m_lock);
        m_strToken = token;
        m_claims = claims;
    }
    // A token that the page shows and that names no stored one is invalid, where a request that relies on no claims
    // is only not allowed.
    const ErrorCode refusal = JudgeAccessToken(claims).refusal;
    if (refusal != ErrorCode::ServiceDisallowed) return refusal;
    LogDebug("Invalid token %s.", kWithheldFromLog);
    return ErrorCode::TokenInvalid;
}

// ---- Revocation ----

void TwainTask::JoinTaskList() {
    const std::scoped_lock lock(g_taskList->lock);
    g_taskList->tasks.insert(this);
}

void TwainTask::LeaveTaskList() {
    const std::scoped_lock lock(g_taskList->lock);
    g_taskList->tasks.erase(this);
}

void TwainTask::EndWorkOfRevokedToken(const std::string& tokenUid, const std::shared_ptr<const void>& untilGone) {
    if (tokenUid.empty()) return;
    const std::shared_lock lock(g_taskList->lock);
    for (TwainTask* task : g_taskList->tasks) {
        if (!task->ReliesOnToken(tokenUid)) continue;
        LogDebug("end the work of client %s, whose token was revoked", task->GetId().c_str());
        task->EndRevokedWork(untilGone);
    }
}

bool TwainTask::ReliesOnToken(const std::string& tokenUid) const {
    return GetClaims().GetUid() == tokenUid;
}

// Cut off as a REST session's workers are when it is deleted: the pipes close at once, so that no further page, frame
// or file of the workers' arrives, and a driver that hangs holds up nothing.
void TwainTask::EndRevokedWork(const std::shared_ptr<const void>& untilGone) {
    const std::scoped_lock lock(m_revocationLock);
    m_keptUntilResumed.push_back(untilGone);
    m_bCutOff = true;
    ++m_dwRevocations;
    // First: a page or frame on its way, of a worker not yet cut off, is not the page's any more.
    m_pClient->CloseToNewImages();
    m_waits->GiveUp();
    m_pClient->CancelAllPendingOperationAndExit(/*cancelAll=*/true);
    m_pClient->SetCancel();
    m_pClient->StopCapture();
    m_webcamStream.End();
    if (m_lRunningCommands == 0) ResumeAfterRevocation();
}

// Needs the revocation's lock.
void TwainTask::ResumeAfterRevocation() {
    m_pClient->ReopenToNewImages();
    m_pClient->ResumeWorkers();
    m_bCutOff = false;
    m_keptUntilResumed.clear();
}

void TwainTask::EndCommand() {
    if (--m_lRunningCommands != 0 || !m_bCutOff) return;
    const std::scoped_lock lock(m_revocationLock);
    if (m_lRunningCommands == 0 && m_bCutOff) ResumeAfterRevocation();
}

// ---- The judge ----

TokenVerdict JudgeAccessToken(const STokenClaims& claims) {
    const STokenPolicy policy = GetTokenPolicy();
    if (!IsTokenPolicyRequired(policy.tokenPolicy)) return {};
    if (policy.IsLocked()) return {ErrorCode::ServiceLocked, true};

    if (!claims.ValidateBaseClaims()) return {ErrorCode::ServiceDisallowed, true};
    if (HasExpired(claims)) return {ErrorCode::TokenExpired, true};
    // The claims may be those that a job or a page's handshake keeps, and outlive their token.
    if (IsTokenRevoked(claims)) {
        LogDebug("Token was revoked.");
        return {ErrorCode::TokenInvalid, true};
    }
    return {ErrorCode::Success, true};
}

TokenVerdict JudgePresentedToken(std::string_view token) {
    if (!IsTokenPolicyRequired(GetTokenPolicy().tokenPolicy)) return {};
    return JudgeAccessToken(token.empty() ? STokenClaims() : ResolveAccessToken(token));
}

void TwainTask::Dispose() {
    m_pClient->SetCancel();
    DetachClientEvents();
    m_pClient->RemoveAllImages();
    m_pClient->CloseWorkerProcess();
    m_dwCloseTimeout = kCloseSecondsAfterDispose;
}

STokenClaims TwainTask::GetClaims() const {
    const std::scoped_lock lock(m_lock);
    return m_claims;
}

void TwainTask::SetClaims(STokenClaims claims) {
    const std::scoped_lock lock(m_lock);
    m_claims = std::move(claims);
}

std::string TwainTask::GetClientVersion() const {
    const std::scoped_lock lock(m_lock);
    return m_strClientVersion;
}

void TwainTask::SetClientVersion(std::string version) {
    const std::scoped_lock lock(m_lock);
    m_strClientVersion = std::move(version);
}
