// The scan of a REST session, from the request that creates it to its outcome.
//
//     creation --+-- fails ------------------------------------------------------------> faulted
//                +-- "autoRun": answered 201 when the transfers begin --> running --+--> completed
//                +-- answered 201 at once --> pending ----- PATCH ----------^       +--> faulted
//                                                +----- PATCH, DELETE, time-out ----+--> canceled
//
// The pages that have arrived stay with the task, however the scan ends. A pending job holds its scanner against other
// jobs until it has ended. The scan runs on the thread of the request that starts it.
#pragma once

#include <json/value.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/constants.h"
#include "imagestore/storage_manager.h"
#include "rest/handlers.h"
#include "rest/job_options.h"
#include "rest/scanners.h"

struct CommandCall;

class ScanJob {
public:
    explicit ScanJob(TwainRestfulTask& task) : m_task(task) {}

    // ---- Requests ----

    RestReply Create(RestCall& call);
    RestReply ChangeStatus(RestCall& call);
    // {"status"}, with "code" and "message" once the job has been created.
    Json::Value DescribeStatus() const;
    // The reply of `work`, during which the job is neither started nor cancelled; 409 unless it is pending.
    RestReply WhilePending(const std::function<RestReply()>& work);

    // False in the session of a webview or a capture.
    bool Exists() const;
    const std::string& GetWebviewUid() const { return m_strWebviewUid; }

    // ---- For the task ----

    void OnTransfersBegin();
    void OnPageTransferred(const std::string& infoJson);
    // The session is deleted, and no handler runs.
    void Abandon(ErrorCode reason);
    void ReleaseScanner();
    // Once the job writes no more pages into its output document, the document may be deleted.
    void ReleaseOutputDocument();

private:
    struct Outcome {
        TaskStatus status;
        RestError error = {};
    };

    // scan_job_creation.cpp. Each step gives the refusal, if there is one.
    std::optional<RestReply> Prepare(RestCall& call);
    std::optional<RestReply> JoinWebview(const RestRequest& request);
    std::optional<RestReply> OpenScanner(CommandCall& call);
    std::optional<RestReply> LockScanner();
    std::optional<RestReply> CheckOutputDocument();
    std::optional<RestReply> ConfigureScanner(CommandCall& call);
    bool WatchScannerCall(const std::function<bool()>& call);
    // What a creation that the scanner failed is answered, at whichever step, also that of a job that runs at once:
    // 504 for a worker that died or a scanner that stayed silent, as a listing answers them. Without an error, the
    // client's.
    static RestReply ScannerFailureReply(RestError error);
    RestReply ScannerFailureReply() const;
    bool AnswerCreation(RestRequest& request);
    Json::Value BuildJobJson(const RestRequest& request) const;

    // scan_job.cpp
    bool Move(TaskStatus from, Outcome to);
    RestReply Start(RestRequest& request, std::unique_lock<std::mutex> control);
    RestReply Cancel();
    void StartScanJob(const RestRequest& request);
    Outcome Acquire(const RestRequest& request);
    void StartScannerClock();
    void StopScannerClock();

    // scan_job_events.cpp
    RestRequestPtr TakeWaitingCreation();
    void AnswerWaitingCreation();
    void SaveToOutputDocument(int32_t imageId, Json::Value& info);
    void NotifyScanCompleted() const;
    Json::Value BuildEvent(const char* name) const;
    bool SendEvent(const Json::Value& event) const;

    TwainRestfulTask& m_task;

    // Fixed by the creation, before any other request can know the job's uid.
    JobOptions m_options;
    std::string m_strWebviewUid;  // of the session whose page gets the events; empty for none

    std::mutex m_lockJobControl;  // held by the requests that need the job to stay as it is

    mutable std::mutex m_lock;  // guards what follows, and is held while the task's status changes
    std::optional<Outcome> m_outcome;
    std::optional<ScannerLock> m_scannerLock;
    std::optional<DocumentHold> m_outputHold;  // from the check of the output document to the scan's end
    std::optional<RestError> m_outputFailure;  // of the first page that the output document did not take
    RestRequestPtr m_pCreateRequest;           // while it waits for the transfers to begin
};
