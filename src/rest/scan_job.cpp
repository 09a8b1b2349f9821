// Starting, running and ending a job.
#include "rest/scan_job.h"

#include "client/twain_client.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/acquire_image.h"
#include "rest/restful_task.h"

namespace {

std::string NameOf(TaskStatus status) {
    return std::string(TaskStatusNames[ToInt(status)]);
}

Json::Value StatusJson(TaskStatus status) {
    Json::Value json;
    json["status"] = NameOf(status);
    return json;
}

}  // namespace

// ---- The state ----

bool ScanJob::Exists() const {
    const std::scoped_lock lock(m_lock);
    return m_outcome.has_value();
}

Json::Value ScanJob::DescribeStatus() const {
    const std::scoped_lock lock(m_lock);
    if (!m_outcome) return StatusJson(m_task.GetStatus());

    const RestError error = ResolveRestError(HttpStatus::Ok, m_outcome->error);
    Json::Value json = StatusJson(m_outcome->status);
    json["code"] = ToInt(error.code);
    json["message"] = error.message;
    return json;
}

// False, and no change, when the job is not in the state `from`.
bool ScanJob::Move(TaskStatus from, Outcome to) {
    const std::scoped_lock lock(m_lock);
    if (m_task.GetStatus() != from) return false;
    m_outcome = std::move(to);
    m_task.SetStatus(m_outcome->status);
    return true;
}

// A job that has ended goes on reporting how it did.
void ScanJob::Abandon(ErrorCode reason) {
    if (m_task.GetStatus() == TaskStatus::Canceled) return;
    ReleaseScanner();
    if (Move(TaskStatus::Pending, {TaskStatus::Canceled, {reason}})) {
        ReleaseOutputDocument();
    } else {
        m_task.SetStatus(TaskStatus::Canceled);
    }
}

void ScanJob::ReleaseScanner() {
    const std::scoped_lock lock(m_lock);
    m_scannerLock.reset();
}

void ScanJob::ReleaseOutputDocument() {
    const std::scoped_lock lock(m_lock);
    m_outputHold.reset();
}

// ---- Requests ----

RestReply ScanJob::WhilePending(const std::function<RestReply()>& work) {
    const std::scoped_lock control(m_lockJobControl);
    if (m_task.GetStatus() == TaskStatus::Pending) return work();
    LogDebug("this job is not a pending job");
    return OutOfSequenceReply();
}

RestReply ScanJob::ChangeStatus(RestCall& call) {
    LogDebug("change job status from pending to running or canceled");
    const Json::Value body = call.request.BodyJson();
    const std::string target = ToLowerCopy(body.get("status", NameOf(TaskStatus::Running)).asCString());

    std::unique_lock control(m_lockJobControl);
    if (target == NameOf(TaskStatus::Running)) return Start(call.request, std::move(control));
    if (target == NameOf(TaskStatus::Canceled)) return Cancel();
    return InvalidParameterReply();
}

RestReply ScanJob::Start(RestRequest& request, std::unique_lock<std::mutex> control) {
    if (!Move(TaskStatus::Pending, {TaskStatus::Running})) {
        LogDebug("this job is not a pending job(1)");
        return OutOfSequenceReply();
    }
    m_task.StopClock();
    control.unlock();

    request.Answer(JsonReply(StatusJson(TaskStatus::Running)));
    LogDebug("start scan from pending to running");
    StartScanJob(request);
    return NoReply();
}

RestReply ScanJob::Cancel() {
    const Outcome cancelled{TaskStatus::Canceled, {ErrorCode::UserCancelled}};
    const bool wasPending = Move(TaskStatus::Pending, cancelled);
    if (!wasPending && !Move(TaskStatus::Running, cancelled)) {
        LogDebug("only can cancel pending or running job");
        return OutOfSequenceReply();
    }
    LogDebug("client want to cancel the job");
    m_task.Client().CancelScanAndExit();
    ReleaseScanner();

    // A scan that is under way may still bring a page, and announces its end itself.
    if (wasPending) {
        ReleaseOutputDocument();
        m_task.Pages().End();
        NotifyScanCompleted();
    }
    return JsonReply(StatusJson(TaskStatus::Canceled));
}

// ---- The scan ----

void ScanJob::StartScanJob(const RestRequest& request) {
    LogDebug("start scan...");
    StartScannerClock();
    const Outcome outcome = Acquire(request);
    StopScannerClock();

    // Whoever learns that the job has ended finds its scanner free.
    m_task.Client().CloseWorkerProcess();
    ReleaseScanner();
    ReleaseOutputDocument();
    Move(TaskStatus::Running, outcome);
    if (const RestRequestPtr creation = TakeWaitingCreation()) {
        LogDebug("failed to create scan job");
        creation->Answer(ScannerFailureReply(outcome.error));
    }

    m_task.Pages().End();
    NotifyScanCompleted();
    m_task.RestartClock();  // the job's own time-out counts from here
}

// Ending the workers makes the scan fail in any way, or none, so what we did to it counts before what it reports.
ScanJob::Outcome ScanJob::Acquire(const RestRequest& request) try {
    CommandStruct command = request.AsCommand();
    command.parameters.push_back(m_options.acquisition);
    CommandCall call{m_task, m_task.Client(), command};
    call.client.ClearError();
    AcquireImage(call);

    if (m_task.IsDeleted()) return {TaskStatus::Canceled, {ErrorCode::UserCancelled}};
    if (m_task.HasTimedOut()) return {TaskStatus::Canceled, {ErrorCode::Timeout}};
    const RestError error = *ClientErrorReply(m_task).error;
    const bool cancelled = error.code == ErrorCode::UserCancelled;
    if (error.code != ErrorCode::Success && !cancelled) return {TaskStatus::Faulted, error};
    // A page that the output document did not take is not stored, however the scan ended.
    if (const std::scoped_lock lock(m_lock); m_outputFailure) return {TaskStatus::Faulted, *m_outputFailure};
    return {cancelled ? TaskStatus::Canceled : TaskStatus::Completed, error};
} catch (const std::exception& failure) {
    return {TaskStatus::Faulted, *ExceptionReply(failure).error};
}

// While the scanner works, the task's time-out is the one for a scanner that stays silent.
void ScanJob::StartScannerClock() {
    m_task.RestartClock();
    m_task.SetTimeout(m_options.scannerFailureTimeoutMs);
}

void ScanJob::StopScannerClock() {
    m_task.StopClock();
    m_task.SetTimeout(m_options.jobTimeoutMs);
}

RestFamily JobRoutes() {
    static constexpr RestRow kRows[] = {
        {RouteId::CreateScanJob, [](RestCall& call) { return call.task.Job().Create(call); }, RestScope::OpensSession},
        {RouteId::ChangeJobStatus, [](RestCall& call) { return call.task.Job().ChangeStatus(call); },
         RestScope::InSession},
        {RouteId::GetJobStatus, [](RestCall& call) { return JsonReply(call.task.Job().DescribeStatus()); },
         RestScope::OnSession, RestThread::Host},
        {RouteId::DeleteJob, DeleteSession, RestScope::OnSession, RestThread::Host},
    };
    return kRows;
}
