// The worker's end of the link: it serves the pipe, queues the service's requests, and sends what they give.
//
// Its own thread only reads and sorts packets, so that acknowledgements and exit notices get through whatever the
// window thread is busy with. Any thread may call.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "worker/link/client_proxy.h"
#include "worker/link/packet_channel.h"
#include "worker/link/task_list.h"

// Called on the link's thread.
class IServiceListener {
public:
    virtual void OnRequestQueued() = 0;
    virtual void OnScannerUIEvent(const ScannerUIEventRecord& event) = 0;
    // The last call: the service said so, is gone, or has been silent for too long. Every task has been failed. A
    // service that said so may still be listening, until the link is stopped.
    virtual void OnExit(WorkerExit how) = 0;

protected:
    ~IServiceListener() = default;
};

class CServiceLink {
public:
    static constexpr uint32_t kSilenceTimeoutMs = 60'000;

    struct Request {
        PendingTaskPtr task;  // it stays in Tasks() until it is finished or removed
        GlobalBlock payload;
    };

    CServiceLink(const std::string& pipeName, IServiceListener& listener,
                 uint32_t silenceTimeoutMs = kSilenceTimeoutMs);
    ~CServiceLink() { Stop(); }

    void Start();
    // The listener is not called once it has returned.
    void Stop();
    bool IsStopping() const { return m_stopping; }

    // The oldest request, once its receipt has been sent. Nothing once the link is stopping.
    std::optional<Request> TakeRequest();
    CTaskList& Tasks() { return m_tasks; }

    // Sends, and waits for nothing.
    ErrorCode SendPackage(const TaskPackageHeader& header, ByteView payload = {});
    // Sends an event of the task. One that needs acknowledging is waited for, while the thread's messages are pumped.
    // Gives what the acknowledgement carried; nothing when the service is gone.
    std::optional<GlobalBlock> SendBack(CPendingTask& task, TaskPackageHeader header, ByteView payload = {});
    // SendBack in two halves, for an event whose acknowledgement is awaited later, and before any other event of the
    // task that needs one. Post gives false when the service is gone. Messages above `lastMessage` are not pumped.
    bool Post(CPendingTask& task, TaskPackageHeader header, ByteView payload = {});
    std::optional<GlobalBlock> AwaitAcknowledgement(CPendingTask& task, UINT lastMessage);
    // These two end the task with its last packet.
    void Finish(const PendingTaskPtr& task, const TaskPackageHeader& header, ByteView payload = {});
    void ReplyFailure(const PendingTaskPtr& task, ErrorCode error);

private:
    void TwainClientRequestThread();
    std::optional<WorkerExit> ReceiveUntilExit();
    uint32_t RemainingSilenceMs() const;
    void IntakeRequest(Packet packet);
    void QueueRequest(Packet packet);
    std::optional<Request> PopRequest();

    IServiceListener& m_listener;
    const uint32_t m_silenceTimeoutMs;
    CPipeCommunicationServer m_pipe;
    CPacketChannel m_channel{m_pipe, CPacketChannel::End::Worker};
    CTaskList m_tasks;

    std::atomic<uint64_t> m_silenceStart = 0;  // the tick of the last packet in either direction
    std::atomic<bool> m_stopping = false;
    std::mutex m_queueLock;
    std::deque<Request> m_queue;
    std::thread m_requestThread;
};
