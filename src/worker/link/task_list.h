// The requests in flight on one link, kept by both ends. The thread that reads the pipe finds a packet's task and
// delivers it there; the thread that runs the task takes the packets in order. None can overwrite another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/handles.h"
#include "worker/link/packet.h"

class CPendingTask {
public:
    explicit CPendingTask(const TaskPackageHeader& request) : m_request(request) {}

    const TaskPackageHeader& Request() const { return m_request; }
    // For the header's event fields, which the peer only echoes. Never 0.
    uint64_t Token() const { return static_cast<uint32_t>(m_request.sequence) + uint64_t{1}; }

    // False, and the packet is dropped, once the task has an error. A receipt is noted, and not queued.
    bool Deliver(Packet packet);
    // Whether the worker has taken the request: it has sent its receipt, or anything else, for it.
    bool HasHeard() const;
    // Whether the task can take more. It holds back a worker that delivers pages faster than they are stored.
    bool WaitForRoom(uint32_t timeoutMs);

    // The next packet, while the thread's messages are pumped. Nothing when the time is up, or when the task has an
    // error and every packet that came before it has been taken. Messages above `lastMessage` stay queued.
    std::optional<Packet> Await(uint32_t timeoutMs, UINT lastMessage = UINT_MAX);

    // From now on Await waits no longer than this, and packets are still taken. False when it comes too late.
    bool Cancel(uint32_t graceMs);
    // No Cancel counts after this. True when one came before, unless the packet that was taken last had come before
    // it: what the worker sent before it could hear of the cancel is its own, such as the end of a scan that was whole.
    bool Conclude();
    bool IsCancelled() const;

    // Ends the waiting. The first error stays.
    void SetErrorCode(ErrorCode error);
    ErrorCode GetErrorCode() const;

private:
    void WakeWaiter(std::unique_lock<std::mutex> lock);
    void WaitBriefly(uint32_t timeoutMs);

    const TaskPackageHeader m_request;
    std::condition_variable m_room;

    mutable std::mutex m_lock;  // guards the rest
    std::deque<Packet> m_packets;
    size_t m_queuedBytes = 0;
    ErrorCode m_error = ErrorCode::Success;
    std::optional<uint32_t> m_graceMs;  // once it is cancelled
    // Packets are numbered from 1 as they are queued.
    uint64_t m_delivered = 0;
    uint64_t m_deliveredBeforeCancel = 0;
    uint64_t m_lastTaken = 0;  // the one that Await gave last; 0 when it gave none
    bool m_concluded = false;
    bool m_heard = false;
    // A wait begins on the count's address, which is cheap. Only one that lasts needs an event, to pump messages.
    std::atomic<uint32_t> m_changeCount = 0;
    std::optional<Event> m_changed;
    bool m_pumping = false;
};

using PendingTaskPtr = std::shared_ptr<CPendingTask>;

// For any thread. A task is known by its request's task and sequence; a search that fails gives null.
class CTaskList {
public:
    // Null when there is such a task already. A task that is added after Close has that error from the start.
    PendingTaskPtr Add(const TaskPackageHeader& request);
    // A task that leaves the list takes no more packets.
    void Remove(const PendingTaskPtr& task);
    // Gives the error to every task. They stay until they are removed.
    void Close(ErrorCode error);
    // The same, except for the tasks of the operations that `spared` picks, which go on taking packets until Close.
    // True when one was spared.
    bool CloseSparing(ErrorCode error, bool (*spared)(MemberId));

    PendingTaskPtr Find(const TaskPackageHeader& packet) const;
    PendingTaskPtr FindLast(bool (*matches)(MemberId)) const;

private:
    PendingTaskPtr FindLastIf(const auto& matches) const;

    mutable std::recursive_mutex m_lock;
    std::vector<PendingTaskPtr> m_tasks;
    ErrorCode m_closedWith = ErrorCode::Success;
};
