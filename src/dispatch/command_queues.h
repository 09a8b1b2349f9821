// The four command queues of one client, and its OCR jobs. A queue runs its commands one after another, in the order of
// their arrival, on a thread of the pool that it holds only while it has work. Any thread may call.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "dispatch/command.h"
#include "dispatch/command_classes.h"
#include "dispatch/work_group.h"

// Where a command runs. The first four are the queues.
enum class QueueId : size_t { ScanAndLoad, Save, Webcam, Spare, AtOnce, OcrJob };

class CommandQueues {
public:
    using Runner = std::function<void(QueueId, ProtocolParam&)>;

    enum class Admission { Queued, ScanConflict, Stopped };

    explicit CommandQueues(Runner run) : m_run(std::move(run)) {}
    ~CommandQueues();

    // The message is moved from when it is queued, and only then.
    Admission PushCommand(CommandClass commandClass, ProtocolParam& message);
    Admission PushOcrCommand(ProtocolParam& message);

    // The runner calls this before it answers, so that a page which has the answer finds the queue free.
    void OnHandlerDone(QueueId id);

    bool IsBusy() const;

    // Drops what waits, unanswered, and takes nothing more.
    void Stop();
    void WaitForRunning() { m_work.Wait(); }

private:
    struct WaitingCommand {
        CommandClass commandClass;
        ProtocolParam message;
    };

    struct SCommandQueue {
        std::deque<WaitingCommand> waiting;
        bool hasThread = false;
        std::optional<CommandClass> inHandler;

        bool IsFree() const { return waiting.empty() && !inHandler; }
        bool HasScanCommand() const;
    };

    SCommandQueue& Queue(QueueId id) { return m_queues[static_cast<size_t>(id)]; }
    QueueId ChooseQueue(CommandClass commandClass);
    std::optional<ProtocolParam> TakeNext(QueueId id);
    void Drain(QueueId id);

    const Runner m_run;
    std::atomic<int32_t> m_ocrJobs = 0;  // waiting or running

    mutable std::mutex m_lock;  // guards the next two
    std::array<SCommandQueue, static_cast<size_t>(QueueId::AtOnce)> m_queues;
    bool m_stopped = false;

    WorkGroup m_work;
};
