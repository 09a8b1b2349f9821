#include "dispatch/command_queues.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "dispatch/ocr_jobs.h"
#include "dispatch/step_log.h"
#include "foundation/error_code.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"

CommandQueues::~CommandQueues() {
    Stop();
    WaitForRunning();
}

bool CommandQueues::SCommandQueue::HasScanCommand() const {
    if (inHandler == CommandClass::Scan) {
        LogDebug("conflict task not completed");
        return true;
    }
    if (std::ranges::find(waiting, CommandClass::Scan, &WaitingCommand::commandClass) != waiting.end()) {
        LogDebug("conflict task not started");
        return true;
    }
    return false;
}

QueueId CommandQueues::ChooseQueue(CommandClass commandClass) {
    if (commandClass == CommandClass::Scan || commandClass == CommandClass::Load) return QueueId::ScanAndLoad;
    if (commandClass == CommandClass::Save) return QueueId::Save;
    if (commandClass == CommandClass::Webcam) return QueueId::Webcam;

    const SCommandQueue& first = Queue(QueueId::Webcam);
    const SCommandQueue& second = Queue(QueueId::Spare);
    const bool takeSecond = !first.IsFree() && (second.IsFree() || second.waiting.size() < first.waiting.size());
    const QueueId id = takeSecond ? QueueId::Spare : QueueId::Webcam;
    LogStep("Add command to queue(%zu).", ToInt(id));
    return id;
}

CommandQueues::Admission CommandQueues::PushCommand(CommandClass commandClass, ProtocolParam& message) {
    std::unique_lock lock(m_lock);
    if (m_stopped) return Admission::Stopped;

    const QueueId id = ChooseQueue(commandClass);
    SCommandQueue& queue = Queue(id);
    if (commandClass == CommandClass::Scan && queue.HasScanCommand()) return Admission::ScanConflict;

    LogStep("Command suceessfully added(%zu-%d %zu).", ToInt(id), message.sequence, queue.waiting.size() + 1);
    queue.waiting.push_back({commandClass, std::move(message)});
    const bool needsThread = !std::exchange(queue.hasThread, true);
    lock.unlock();  // or that thread would wake only to wait for it

    if (needsThread) m_work.Run([this, id] { Drain(id); });
    return Admission::Queued;
}

CommandQueues::Admission CommandQueues::PushOcrCommand(ProtocolParam& message) {
    const std::scoped_lock lock(m_lock);
    if (m_stopped) return Admission::Stopped;

    const int32_t count = ++m_ocrJobs;
    LogStep("OCR command suceessfully added(%d-%d).", message.sequence, count);
    OcrJobs::Push(m_work, [this, job = std::make_shared<ProtocolParam>(std::move(message))] {
        const ScopeExit ended([this] { --m_ocrJobs; });
        m_run(QueueId::OcrJob, *job);
    });
    return Admission::Queued;
}

// Nothing also gives up the queue's thread.
std::optional<ProtocolParam> CommandQueues::TakeNext(QueueId id) {
    const std::scoped_lock lock(m_lock);
    SCommandQueue& queue = Queue(id);
    if (queue.waiting.empty()) {
        queue.inHandler.reset();
        queue.hasThread = false;
        return std::nullopt;
    }
    WaitingCommand next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    queue.inHandler = next.commandClass;
    return std::move(next.message);
}

void CommandQueues::Drain(QueueId id) {
    while (std::optional<ProtocolParam> message = TakeNext(id)) {
        LogStep("queue(%zu-%d) start to do", ToInt(id), message->sequence);
        try {
            m_run(id, *message);
        } catch (const std::exception& failure) {
            Log(LogLevel::Error, "unhandled exception: %s", failure.what());
        }
    }
}

void CommandQueues::OnHandlerDone(QueueId id) {
    if (id >= QueueId::AtOnce) return;
    const std::scoped_lock lock(m_lock);
    Queue(id).inHandler.reset();
}

bool CommandQueues::IsBusy() const {
    const std::scoped_lock lock(m_lock);
    return m_ocrJobs > 0 || std::ranges::any_of(m_queues, &SCommandQueue::hasThread);
}

void CommandQueues::Stop() {
    const std::scoped_lock lock(m_lock);
    m_stopped = true;
    for (SCommandQueue& queue : m_queues) {
        queue.waiting.clear();
    }
    OcrJobs::Drop(m_work);
}
