// From the request that creates a job to a scanner that is ready for it.
#include "client/twain_client.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "handlers/capability_json.h"
#include "handlers/device_selection.h"
#include "rest/restful_task.h"
#include "rest/scan_job.h"
#include "rest/server_routes.h"
#include "rest/socket_protocol.h"

namespace {

RestReply ScannerLockedReply() {
    return ErrorReply(HttpStatus::Locked, ErrorCode::MaxConnections);
}

RestReply CapabilitiesRefusedReply(const SCapabilityResult& result) {
    Json::Value refusal;
    if (!result.answer.isNull()) refusal["caps"] = result.answer;
    refusal["code"] = ToInt(result.code);
    refusal["message"] = result.message;
    return ErrorReply(HttpStatus::BadRequest, ErrorCode::GeneralFailure, SerializeJson(refusal));
}

// A scanner whose worker died, or that stayed silent, is answered so at every step, as it is while it lists.
RestReply ScannerFailureReply(const TwainTask& task) {
    return task.Client().GetErrorCode() == ErrorCode::Timeout ? TimeoutReply() : ClientErrorReply(task);
}

bool HasLocalDriver(DeviceType type) {
    using enum DeviceType;
    return type == Twain || type == Wia || type == Twain64 || type == Ica || type == Sane || type == WiaTwain;
}

}  // namespace

RestReply ScanJob::Create(RestCall& call) {
    std::optional<RestReply> refusal;
    try {
        refusal = Prepare(call);
    } catch (const std::exception& failure) {
        refusal = ExceptionReply(failure);
    }
    // Calls that the time-out has cut off do not all report it.
    if (m_task.HasTimedOut()) refusal = TimeoutReply();

    m_task.KeepSession();
    if (refusal) {
        call.client.CloseWorkerProcess();
        ReleaseScanner();
        ReleaseOutputDocument();
        m_task.SetStatus(TaskStatus::Faulted);
        return std::move(*refusal);
    }

    if (m_options.autoRun) {
        std::unique_lock lock(m_lock);
        m_pCreateRequest = call.keptRequest;
        lock.unlock();
        Move(TaskStatus::Running, {TaskStatus::Running});
        StartScanJob(call.request);
        return NoReply();
    }

    // All before the answer, on which the client may start the job at once.
    m_task.SetTimeout(m_options.jobTimeoutMs);
    m_task.RestartClock();
    Move(TaskStatus::Running, {TaskStatus::Pending});
    LogDebug("create a pending job done");
    if (!AnswerCreation(call.request)) Cancel();  // or it would hold its scanner for ever
    return NoReply();
}

std::optional<RestReply> ScanJob::Prepare(RestCall& call) {
    const Json::Value body = call.request.BodyJson();
    std::optional<JobOptions> options = ReadJobOptions(call.request, body);
    if (!options) return InvalidParameterReply();
    m_options = std::move(*options);

    SetLogLevelFromJson(call.client, body);  // a level that is refused does not refuse the job
    if (!m_options.requestFocus) call.client.SetTransferOptions(TransferOption::kKeepForeground);
    if (!m_options.device.isNull() && ScannerLock::IsScannerBusy(m_options.device)) {
        LogDebug("the device has been locked.");
        return ScannerLockedReply();
    }

    CommandStruct command = call.request.AsCommand();
    CommandCall scannerCall{m_task, call.client, command};
    if (auto refusal = JoinWebview(call.request)) return refusal;
    if (auto refusal = OpenScanner(scannerCall)) return refusal;
    if (auto refusal = m_options.autoRun ? std::nullopt : LockScanner()) return refusal;
    if (auto refusal = CheckOutputDocument()) return refusal;
    return ConfigureScanner(scannerCall);
}

// The webview's page hears of the job's pages, and may fetch them. Without one the events go to the job's own socket.
std::optional<RestReply> ScanJob::JoinWebview(const RestRequest& request) {
    if (!m_options.webviewUid) {
        if (!request.IsLegacy() || !m_options.autoRun) m_strWebviewUid = m_task.GetId();
        return std::nullopt;
    }

    std::set<std::string> origins;
    const auto copyOrigins = [&](TwainRestfulTask& webview) { origins = webview.GetAllowedOrigins(); };
    if (!TwainRestfulTask::With(*m_options.webviewUid, copyOrigins)) {
        LogDebug("webview uid %s not exist", m_options.webviewUid->c_str());
        return InvalidParameterReply();
    }
    m_strWebviewUid = *m_options.webviewUid;
    for (const std::string& origin : origins) {
        m_task.AllowOrigin(origin);
    }
    return std::nullopt;
}

std::optional<RestReply> ScanJob::OpenScanner(CommandCall& call) {
    // Finding the device lists the sources, and a driver can hang there as well as anywhere. The job's own time-out
    // bounds the listing in the worker too, in place of the setting for listings that nobody bounds.
    if (call.client.GetSessionTimeout(SessionTimeout::EnumSource) == 0) {
        call.client.SetSessionTimeout(SessionTimeout::EnumSource, m_options.scannerFailureTimeoutMs);
    }
    if (!WatchScannerCall([&] { return DeviceSelect(call, m_options.device); })) {
        LogDebug("device not found");
        return ScannerFailureReply(m_task);
    }
    if (!HasLocalDriver(GetJsonDeviceType(m_options.device))) return std::nullopt;
    if (WatchScannerCall([&] { return call.client.OpenSource(); })) return std::nullopt;
    return ScannerFailureReply(m_task);
}

std::optional<RestReply> ScanJob::LockScanner() {
    auto scannerLock = ScannerLock::Acquire(ParseJsonString(m_task.Client().GetDeviceJson()).value_or(Json::Value()));
    if (!scannerLock) {
        LogDebug("the device has been locked(1)");
        return ScannerLockedReply();
    }
    const std::scoped_lock lock(m_lock);
    m_scannerLock.emplace(std::move(*scannerLock));
    return std::nullopt;
}

// The document is held first, so that it cannot go between the check and the hold.
std::optional<RestReply> ScanJob::CheckOutputDocument() {
    if (!m_options.output) return std::nullopt;
    DocumentHold hold = LocalStorageManager::Instance().Hold(m_options.output->uid);
    Json::Value info;
    if (!m_task.Client().GetLocalStorageInfo(*m_options.output, info)) return ClientErrorReplyForCode(m_task);
    const std::scoped_lock lock(m_lock);
    m_outputHold.emplace(std::move(hold));
    return std::nullopt;
}

std::optional<RestReply> ScanJob::ConfigureScanner(CommandCall& call) {
    const auto applySettings = [&] { return call.client.SetCustomDSDataEx(m_options.settings); };
    if (!m_options.settings.empty() && !WatchScannerCall(applySettings)) return ScannerFailureReply(m_task);

    SCapabilityResult result;
    const auto applyCaps = [&] {
        result = SetCapabilitiesForDevice(call, m_options.device, m_options.caps);
        return result.code == ErrorCode::Success;
    };
    if (m_options.caps.empty() || WatchScannerCall(applyCaps)) return std::nullopt;
    return result.code == ErrorCode::Timeout ? TimeoutReply() : CapabilitiesRefusedReply(result);
}

bool ScanJob::WatchScannerCall(const std::function<bool()>& call) {
    StartScannerClock();
    const ScopeExit stopClock([this] { StopScannerClock(); });
    return call();
}

// A job that somebody knows of stays until it is deleted. False when the client never got its uid.
bool ScanJob::AnswerCreation(RestRequest& request) {
    m_task.SetCloseWhenDone(false);
    const bool answered = request.Answer(request.IsLegacy() && m_options.autoRun
                                             ? TextReply(m_task.GetId(), kPlainTextType, HttpStatus::Created)
                                             : JsonReply(BuildJobJson(request), HttpStatus::Created));
    const bool knownToWebview = m_options.webviewUid && m_options.autoRun;
    if (!answered && !knownToWebview) m_task.SetCloseWhenDone(true);
    return answered;
}

Json::Value ScanJob::BuildJobJson(const RestRequest& request) const {
    Json::Value job;
    job["jobuid"] = m_task.GetId();
    job["status"] = DescribeStatus()["status"];
    if (const auto device = ParseJsonString(m_task.Client().GetDeviceJson())) job["scanner"] = MakeScannerJson(*device);
    if (m_options.requireWebsocket) {
        job["protocol"] =
            BuildWebsocketProtocol(m_task.GetServerOrigin(), request.Path(), m_task.GetId(), SessionKind::Job);
    }
    return job;
}
