// The task of one REST session: a scan job, a webview, a capture, or a single request. Its id is the session's uid.
//
//     unknown --> running -------------+--> completed, faulted, canceled --> closing --> gone
//                  |   ^               |         ^
//                  v   | PATCH         |         | once no handler runs
//                 pending              +--> deleted, by DELETE, by the time-out, or by revoking the token that
//                                                opened it
//
// A session that has ended closes, unless it is a scan job whose creation was answered: that stays with its pages until
// it is deleted, or, for a legacy client, until they are all fetched.
//
// Any thread may call. What a family of routes keeps for a session is its State<T>(), which outlives every handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dispatch/rest_front.h"
#include "dispatch/twain_task.h"
#include "dispatch/work_group.h"
#include "foundation/constants.h"
#include "foundation/handles.h"
#include "rest/handlers.h"
#include "rest/job_pages.h"

class ScanJob;

class TwainRestfulTask : public TwainTask {
public:
    TwainRestfulTask(std::string id, const TwainTaskCommandMap& commands, OriginLookup admitsOrigin);
    ~TwainRestfulTask() override;

    // A published session is found by its id, too. Withdrawing it ends its handlers' waits and its pool's work.
    void Publish() override;
    void Withdraw() override;

    // Calls `use` with the published task of that id, which lives at least that long; false when there is none. No
    // task can come or go meanwhile, so `use` must not wait.
    static bool With(const std::string& id, const std::function<void(TwainRestfulTask&)>& use);

    // ---- The session's state ----

    TaskStatus GetStatus() const { return m_nJobStatus; }
    void SetStatus(TaskStatus status);
    // From the handler that opens the session: it is not completed when that returns.
    void KeepSession() { m_bKeepSession = true; }
    void SetCloseWhenDone(bool close) { m_bCloseWhenDone = close; }

    bool IsDeleted() const { return m_bDeleted; }
    // Set for good when the session is deleted or the service stops. Every long wait of a handler ends with it.
    const Event& EndEvent() const { return m_evtEnd; }
    void Delete(RestRequestPtr request);

    // ---- The time-out. When it runs out, the workers are ended and the oldest request that a handler still works on
    // is answered 504. If no handler runs, the session is deleted. ----

    void SetTimeout(uint32_t milliseconds);  // 0 for none
    void RestartClock();
    void StopClock();
    bool HasTimedOut() const { return m_bTimedOut; }
    const Event& TimeoutEvent() const { return m_evtTimedOut; }

    // ---- The session's peers ----

    void AllowOrigin(std::string origin);
    std::set<std::string> GetAllowedOrigins() const;
    // Whether another session, or the client of a web page, would itself serve the origin.
    bool IsAdmittedBy(const std::string& id, const std::string& origin) const { return m_admitsOrigin(id, origin); }

    // How the first request addressed the host, without a slash at the end.
    std::string GetServerOrigin() const;
    // Over the WebSocket of the session's page. False when there is none.
    bool SendToPage(const Json::Value& message) const;

    // ---- The scan job. Other sessions have one too, which never begins. ----

    ScanJob& Job() { return *m_job; }
    JobPages& Pages() { return m_pages; }
    // On the pool. The task does not close before it has ended.
    void Run(std::function<void()> work);

    // ---- TwainTask ----

    bool HandleCommand(ProtocolParam message) override;
    uint32_t GetCloseTimeout() override;
    bool TickQueues() override { return false; }
    bool OnSocketClosed(uint32_t socket) override;
    void OnServiceStopping() override;
    bool ReleaseIfIdle() override { return true; }
    bool GetImageForHost(const std::string& index, HostImageRecord& record, uint32_t& type, bool webcam) override;
    // `data` is an array of body parts.
    bool SetAppData(const Json::Value& data) override;

    void OnPreAllTransfersEvent(TransferSource source) override;
    void OnPostTransferAsyncEvent(const std::string& imageJson) override;
    void OnPostAllTransfersEvent(TransferSource) override { StopClock(); }
    void OnTransferCancelledEvent() override { StopClock(); }
    void OnTransferErrorEvent(TransferSource) override { StopClock(); }
    // The page of a session hears of no other event.
    void OnPreAllTransfersAsyncEvent(const std::string&) override {}
    void OnPreTransferEvent() override {}
    void OnPostTransferEvent(TransferSource) override {}
    void OnSourceUICloseEvent() override {}
    void OnRemoteScanStatusAsyncEvent(const std::string&) override {}
    void OnPostLoadEvent(const std::string&, bool) override {}
    void OnGetFilePathEvent(const std::string&, bool) override {}
    void OnBitmapChangedEvent(SOnBitmapChanged) override {}
    void OnPercentDoneEvent(SOnPercentDone) override {}

protected:
    bool IsOriginAllowed(const std::string& origin) const override;
    // The token that the request which opened the session showed.
    bool ReliesOnToken(const std::string& tokenUid) const override;
    // Ends the session as its DELETE would. It holds `untilGone` until it has closed and freed its scanner, its workers
    // and its files.
    void EndRevokedWork(const std::shared_ptr<const void>& untilGone) override;

private:
    // request_entry.cpp
    void ProcessRestRequest(const RestRequestPtr& request, const ProtocolParam& message);
    bool ProcessSocketMessage(ProtocolParam message);
    std::optional<RestReply> CheckToken(const RestRequest& request, const RestRow& row);
    std::optional<RestReply> CheckSession(const RestRequest& request, const RestRow& row);
    void StartHandler(const RestRow& row, const RestRequestPtr& request);
    void RunHandler(const RestRow& row, const RestRequestPtr& request);
    void EndFirstRequest(const RestRow& row);

    // restful_task.cpp
    // Binds the client to the first origin. Later ones must be that one, or among those allowed.
    bool CheckRequestOrigin(const std::string& origin);
    void NoteOpener(std::string tokenUid);
    void End();
    void MarkDeleted();
    bool WatchJobTimeout();
    bool IsDone() const;

    const TwainTaskCommandMap& m_commands;
    const OriginLookup m_admitsOrigin;
    std::atomic<TaskStatus> m_nJobStatus = TaskStatus::Unknown;
    std::atomic<ApiVersion> m_dwApiVersion = ApiVersion::Library;  // of the latest request
    std::atomic<bool> m_bKeepSession = false;
    std::atomic<bool> m_bCloseWhenDone = true;
    std::atomic<bool> m_bDeleted = false;
    std::atomic<bool> m_bTimedOut = false;
    std::atomic<bool> m_bClosing = false;
    std::atomic<uint32_t> m_closeSeconds = 1;  // for which a closing session still reports its state
    std::atomic<int> m_runningWork = 0;
    const Event m_evtEnd;
    const Event m_evtTimedOut{Event::Kind::ManualReset};

    mutable std::mutex m_lockData;  // guards what follows
    std::set<std::string> m_setAllowedOrigins;
    std::string m_strServerOrigin;
    std::optional<uint64_t> m_clockStartMs;
    uint32_t m_dwJobTimeoutMs = 0;
    std::weak_ptr<RestRequest> m_pJobRequest;
    std::vector<RestRequestPtr> m_deleteRequests;
    std::vector<std::shared_ptr<const void>> m_keptUntilGone;
    std::string m_strOpenerTokenUid;  // of the token that the request which opened the session showed

    JobPages m_pages{*this};
    const std::unique_ptr<ScanJob> m_job;
    WorkGroup m_work;
};
