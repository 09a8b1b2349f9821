// The session of one web client. It owns the client's scanning object, takes its messages through the gates, runs
// their commands, and turns the object's events into the page's.
//
//     message --> known? --> origin --> script version --+--> immediate: on the host's thread
//                                                        +--> access token --> a queue, the OCR jobs or the stream
//
// The registry makes and destroys tasks, and holds each as a Published<TwainTask>: only while it is published is a task
// in the list that revocations walk and does it hear its client's events, so that no other thread meets it before its
// most derived class is made or once that has begun to go. Any thread may call, several at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "client/client_events.h"
#include "dispatch/cache_folder_claim.h"
#include "dispatch/command_map.h"
#include "dispatch/webcam_stream.h"
#include "service/token_claims.h"

class CommandQueues;
class PageWaits;
enum class HostImageForm;
enum class QueueId : size_t;

inline constexpr uint32_t kNeverClose = 0xFFFFFFFF;

// A page's workers are started as soon as its socket is known; those of others when they are needed.
enum class TaskKind { Page, Rest };

struct TokenVerdict {
    // Or ServiceLocked, ServiceDisallowed, TokenExpired, or TokenInvalid for a token that has been revoked.
    ErrorCode refusal = ErrorCode::Success;
    bool required = false;  // by the policy
};

// Every request that relies on a token is judged here, whether it shows the token or relies on claims kept earlier.
TokenVerdict JudgeAccessToken(const STokenClaims& claims);
// The same for a request of no session, which shows its token itself; an empty text where it shows none.
TokenVerdict JudgePresentedToken(std::string_view token);

class TwainTask {
public:
    using SOnBitmapChanged = CClientEvents::SOnBitmapChanged;
    using SOnPercentDone = CClientEvents::SOnPercentDone;

    // The map outlives the task.
    TwainTask(std::string id, TaskKind kind, const TwainTaskCommandMap& commands);
    // Ends the work of a task that was never published.
    virtual ~TwainTask();

    // For Published: puts the whole task into the task list and onto its client's events; and takes it out again,
    // ending its work, before its destructor begins.
    virtual void Publish();
    virtual void Withdraw();

    // ---- For handlers ----

    const std::string& GetId() const { return m_strId; }
    TaskKind GetKind() const { return m_kind; }
    CTwainClient& Client() const { return *m_pClient; }
    WebcamStream& Stream() { return m_webcamStream; }

    // What a family of commands keeps for each client: one T, made on first use and destroyed before the client. It
    // guards itself where commands of several queues use it.
    template <class T>
    T& State() {
        return *static_cast<T*>(FindState(typeid(T), [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
    }

    // Runs a command here and now, past every gate and queue, and gives its settled answer. An unknown name and an
    // exception are answered as errors. The client's error is not cleared first.
    Answer CallFunction(CommandStruct& command);
    // The same for a command that another one runs, whose host functions it gets. Beyond a few levels of
    // nesting it is refused.
    Answer CallFunction(const CommandStruct& outer, std::string method, std::vector<Json::Value> parameters = {});

    // The images that were added while synchronous commands ran, since this was last asked.
    std::vector<SOnBitmapChanged> TakeHeldBitmapChanges();

    // The client's sub-code of this thread as {"code", "message"}; null when there is none.
    Json::Value GetLastErrorJson() const;

    // Hands a value to whoever waits for the page's result. False where nobody does.
    virtual bool SetAppData(const Json::Value& /*data*/) { return false; }

    // ---- The session (session.cpp) ----

    STokenClaims GetClaims() const;
    void SetClaims(STokenClaims claims);
    TokenVerdict ValidateAccessToken() const { return JudgeAccessToken(GetClaims()); }

    // Ends, in every task, what was started on the claims of the token of that uid, which has just been revoked: each
    // task holds `untilGone` until that work has ended and let go of its devices.
    static void EndWorkOfRevokedToken(const std::string& tokenUid, const std::shared_ptr<const void>& untilGone);

    // The commands that concern the task itself: the handshake, its end, and the page's answers to events.
    static CommandFamily OwnCommands();

    // ---- Events to the page (page_events.cpp). They run on the thread that raises them. ----

    virtual void OnPreAllTransfersEvent(TransferSource source);
    virtual void OnPreAllTransfersAsyncEvent(const std::string& text);
    virtual void OnPreTransferEvent();
    virtual void OnPostTransferEvent(TransferSource source);
    virtual void OnPostTransferAsyncEvent(const std::string& imageJson);
    virtual void OnTransferCancelledEvent();
    virtual void OnTransferErrorEvent(TransferSource source);
    virtual void OnPostAllTransfersEvent(TransferSource source);
    virtual void OnSourceUICloseEvent();
    virtual void OnRemoteScanStatusAsyncEvent(const std::string& status);
    virtual void OnPostLoadEvent(const std::string& text, bool wait);
    virtual void OnGetFilePathEvent(const std::string& text, bool wait);
    virtual void OnBitmapChangedEvent(SOnBitmapChanged change);
    virtual void OnPercentDoneEvent(SOnPercentDone progress);
    void OnCurrentDeviceSelectedEvent(const std::string& deviceJson);

    // The connection of the latest WebSocket message, on which events go out. Without one it cannot send.
    HostConnection GetEventChannel() const;

    // ---- For the registry ----

    // True when the message was answered or taken for later.
    virtual bool HandleCommand(ProtocolParam message);

    // Whether the origin gate would let the origin through. It binds nothing.
    bool AdmitsOrigin(const std::string& origin) const;

    // How many seconds the client may be idle and without its page before it is closed, or kNeverClose. The registry
    // asks several times a second, holding no lock, and at once when m_evtCloseTimeoutChanged is raised.
    virtual uint32_t GetCloseTimeout() { return m_dwCloseTimeout; }
    events::event<> m_evtCloseTimeoutChanged;

    // Housekeeping at the same pace. True while work is waiting or running: idleness counts from its end.
    virtual bool TickQueues();

    // Every task hears of every socket, and must not block. True when it was the page's own.
    virtual bool OnSocketClosed(uint32_t socket);
    // Ends the waits for the page, for good.
    virtual void OnServiceStopping();

    // Lets the workers go, unless there is work.
    virtual bool ReleaseIfIdle();
    void CollectMemory();

    // The bodies of the exports GetImage and SetImage.
    virtual bool GetImageForHost(const std::string& index, HostImageRecord& record, uint32_t& type, bool webcam);
    int32_t SetImageData(ByteView file);

protected:
    // Whether the task's work rests on the token of that uid: for a page, the one of its handshake.
    virtual bool ReliesOnToken(const std::string& tokenUid) const;
    // A page's running commands are cut off from their workers, its transfers, camera and video stopped, and each of
    // them answers as cancelled; its later commands meet the token gate. Called under the lock of the task list, so
    // it must not wait for that work to end.
    virtual void EndRevokedWork(const std::shared_ptr<const void>& untilGone);

    // For origins that may use the client besides the one that is bound to it.
    virtual bool IsOriginAllowed(const std::string& /*origin*/) const { return false; }

    // The halves of GetImageForHost. A false image is handed over as the client's error.
    static HostImageForm GetHostImageForm(const HostImageRecord& record, uint32_t type);
    bool HandImageToHost(GlobalBlock image, HostImageRecord& record, uint32_t& type) const;

    // Makes a WebSocket message's connection the event channel.
    void UpdateConnection(const ProtocolParam& message);
    // Takes note of the message's browser and host functions, and of a peer that is not this machine. False for a
    // message to drop: its peer has gone before it could be judged.
    bool NoteSender(const ProtocolParam& message);

    // Drops the waiting commands, tells the workers to end, and waits for the running ones. No event is raised and no
    // command is taken afterwards.
    void WaitAllTasksDone();

private:
    enum class Wait { No, ForPage };

    struct HeldEvent {
        void (TwainTask::*raise)(const std::string& text, bool wait);
        std::string text;
    };

    // twain_task.cpp
    void* FindState(std::type_index type, std::shared_ptr<void> (*make)());
    void DetachClientEvents();

    // command_entry.cpp
    std::optional<Answer> CheckGates(const ProtocolParam& message);
    std::optional<Answer> CheckAccessToken(const ProtocolParam& message) const;
    bool Refuse(const ProtocolParam& message, Answer answer) const;
    void BindSocket(const ProtocolParam& message);
    bool LeaveEventChannel(uint32_t socket);
    // The part of OnSocketClosed that concerns the socket alone.
    bool LeavePageSocket(uint32_t socket);
    bool Enqueue(CommandClass commandClass, ProtocolParam message);

    // run_command.cpp
    bool ProcessOneCommand(QueueId queue, ProtocolParam& message);
    Answer CallHandler(CommandStruct& command);
    void Settle(Answer& answer) const;
    bool SendResult(const ProtocolParam& request, Answer answer) const;

    // session.cpp
    Answer ActiveUI(const CommandStruct& command);
    ErrorCode StartTokenSession(const std::string& token);
    // Once no command that a revocation cut off still runs: the workers may start again, and the revocation is told.
    void ResumeAfterRevocation();
    // Counts the command out, and resumes after a revocation once the last one is over.
    void EndCommand();
    void JoinTaskList();
    void LeaveTaskList();
    void Dispose();
    std::string GetClientVersion() const;
    void SetClientVersion(std::string version);

    // page_events.cpp
    void SubscribeToClient();
    bool HasPage() const;
    bool SendToClient(Answer event);
    void SendEventAndWait(Answer event, Wait wait);
    void RelayEvent(const char* name, Wait wait = Wait::No);
    void RelayTransferEvent(TransferSource source, const char* scannerName, const char* webcamName, Wait scannerWait);
    bool HoldBack(const char* operation, HeldEvent event);
    void SendHeldEvents();
    Answer OnEventResponse(const CommandStruct& command);
    void OnFrameCapturedEvent(int32_t generation);
    void OnVideoStoppedEvent();
    void OnDiskExceedLimitEvent();
    void OnLocalFileSelectedEvent(const std::string& path);
    void OnSourceSelectEvent(CClientEvents::SSourceSelectParams& params);

    const std::string m_strId;
    const TaskKind m_kind;
    const TwainTaskCommandMap& m_commandMap;
    const CacheFolderClaim m_cacheFolder;  // outlives the client, which deletes the folder
    const std::unique_ptr<CTwainClient> m_pClient;
    const std::unique_ptr<PageWaits> m_waits;
    const std::unique_ptr<CommandQueues> m_queues;
    WebcamStream m_webcamStream;

    std::atomic<bool> m_bValid = true;
    std::atomic<bool> m_collectionDue = false;  // a command has ended since the last tick
    std::atomic<uint32_t> m_dwCloseTimeout;
    std::atomic<uint32_t> m_dwActiveUICount = 0;
    std::atomic<int32_t> m_lSequence = 0;
    std::atomic<int32_t> m_lRunningSyncCommands = 0;
    std::atomic<int32_t> m_lRunningCommands = 0;
    // Revocations so far, and whether the workers are still cut off by the last one. A command that either touches
    // answers as cancelled.
    std::atomic<uint32_t> m_dwRevocations = 0;
    std::atomic<bool> m_bCutOff = false;
    std::atomic<HostModuleCallExFunction> m_pfnHostModuleCallEx = nullptr;

    std::mutex m_socketLock;  // held while the client's socket changes
    bool m_boundToWebSocket = false;

    mutable std::mutex m_lock;       // guards what follows
    std::string m_strClientVersion;  // of the page's script, and ";"; empty without a handshake
    std::string m_strToken;
    STokenClaims m_claims;
    ProtocolParam m_eventChannel;
    std::vector<HeldEvent> m_heldEvents;
    std::vector<SOnBitmapChanged> m_heldBitmapChanges;
    std::map<std::type_index, std::shared_ptr<void>> m_states;

    std::mutex m_revocationLock;  // held while a revocation cuts the workers off, or lets them start again
    std::vector<std::shared_ptr<const void>> m_keptUntilResumed;
};
