/*
 * Carries packets between the service and the worker's threads. The link's own thread receives
 * them and sorts them: acknowledgements go to the task that waits for them, new requests into the
 * task list and the queue, and an exit notice or a long silence ends the loop. Another thread
 * takes the queued requests with TakeRequest, which sends the receipt, and answers through
 * SendBack, Finish or ReplyFailure. Both directions push back the silence limit, and once the loop
 * has ended the remaining tasks are failed before the listener hears of the exit.
 */
#include "worker/server/service_link.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/window_messages.h"

namespace {

// A source speaks through the messages above the worker's own, and only the main loop offers them to it.
constexpr UINT kLastPumpedMessage = WindowMessage::kWake;

ScannerUIEventRecord ScannerUIEventOf(ByteView payload) {
    ScannerUIEventRecord record;
    // A shorter payload leaves the rest of the record at its defaults, and a longer one is cut
    // off, so the copy stays within the record.
    std::ranges::copy(payload.first(std::min(payload.size(), sizeof record)), MutableBytesOf(record).begin());
    return record;
}

}  // namespace

CServiceLink::CServiceLink(const std::string& pipeName, IServiceListener& listener, uint32_t silenceTimeoutMs)
    : m_listener(listener), m_silenceTimeoutMs(silenceTimeoutMs), m_pipe(pipeName) {}

void CServiceLink::Start() {
    m_requestThread = std::thread(&CServiceLink::TwainClientRequestThread, this);
}

void CServiceLink::Stop() {
    // Closed before the join, since the thread may be waiting in the pipe for as long as the
    // silence limit. The destructor calls Stop again, hence the check for joinable.
    m_pipe.Close();
    if (m_requestThread.joinable()) m_requestThread.join();
}

void CServiceLink::TwainClientRequestThread() {
    LogTrace("TwainClientRequestThread begin");
    std::optional<WorkerExit> notice;
    try {
        if (m_pipe.Connect(m_silenceTimeoutMs) == PipeResult::Done) notice = ReceiveUntilExit();
    } catch (const std::exception& failure) {
        Log(LogLevel::Error, "unhandled exception: %s", failure.what());
    }
    // Set before the tasks are failed, so that TakeRequest hands out nothing more from the queue
    // while they are being closed.
    m_stopping = true;
    // After an exit notice the pipe stays open, so that last answers can still be written until
    // Stop. Without one, nobody is expected to read them.
    if (!notice) m_pipe.Close();
    m_tasks.Close(ErrorCode::UserCancelled);
    m_listener.OnExit(notice.value_or(WorkerExit::Finish));
    LogTrace("TwainClientRequestThread end");
}

// Gives the exit notice; nothing when the service is gone or silent.
std::optional<WorkerExit> CServiceLink::ReceiveUntilExit() {
    m_silenceStart = ::GetTickCount64();
    while (const uint32_t remainingMs = RemainingSilenceMs()) {
        Packet packet;
        const PipeResult result = m_channel.Receive(packet, remainingMs);
        // Not yet the end: a packet sent meanwhile may have moved the start of the silence. With a
        // limit of 60 s and a send at 50 s, the wait that runs out at 60 s is followed by one of
        // 50 s.
        if (result == PipeResult::TimedOut) continue;
        if (result == PipeResult::Failed) {
            LogTrace("CTwainServer::receive2 failed %u\r\n", m_pipe.GetLastError());
            return std::nullopt;
        }
        m_silenceStart = ::GetTickCount64();

        const TaskPackageHeader& header = packet.header;
        LogTrace("CTwainServer::receive1 task=%s seq=%d status=%u event=%u\r\n", MemberName(header.task),
                 header.sequence, ToInt(header.status), ToInt(header.event));
        if (header.status == PacketStatus::Exit || header.status == PacketStatus::CancelAllAndExit) {
            LogTrace("CTwainServer(non-scan): Exit %u", ToInt(header.status));
            return header.status == PacketStatus::Exit ? WorkerExit::Finish : WorkerExit::CancelAll;
        }
        IntakeRequest(std::move(packet));
    }
    LogDebug("CTwainServer::receive client timeout %u, exit\r\n", m_pipe.GetLastError());
    return std::nullopt;
}

uint32_t CServiceLink::RemainingSilenceMs() const {
    const uint64_t end = m_silenceStart + m_silenceTimeoutMs;
    // The smaller of the two is subtracted, so that a passed end gives 0 and not a wrapped, huge
    // number. With start 1000 and limit 60000, tick 41000 leaves 20000 and tick 70000 leaves 0,
    // which ends the receive loop.
    return static_cast<uint32_t>(end - std::min(end, ::GetTickCount64()));
}

void CServiceLink::IntakeRequest(Packet packet) {
    const TaskPackageHeader header = packet.header;
    // The answer to a heartbeat tells the service that this process runs and reads its pipe.
    if (header.status == PacketStatus::Heartbeat) {
        SendPackage({.sequence = header.sequence, .status = PacketStatus::Heartbeat});
        return;
    }
    // Heartbeats are answered before this check, whatever their sequence. Any other packet without
    // a sequence is dropped, scanner window events included.
    if (header.sequence == kNoSequence) return;
    if (header.task == MemberId::SendEventToScannerUI) {
        return m_listener.OnScannerUIEvent(ScannerUIEventOf(packet.payload));
    }

    const PendingTaskPtr task = m_tasks.Find(header);
    switch (header.status) {
    case PacketStatus::Remove:
        if (task) m_tasks.Remove(task);
        break;
    case PacketStatus::Acknowledgement:
        // Hands the packet to the thread waiting in AwaitAcknowledgement. One that comes after its
        // task has left the list is dropped.
        if (task) task->Deliver(std::move(packet));
        break;
    case PacketStatus::Failed:  // there was no memory for its payload
        if (task) {
            task->Deliver(std::move(packet));
        } else {
            // No task is known under this header, so it goes back as it came, still marked as
            // failed, and the sender learns that nothing will run.
            SendPackage(header);
        }
        break;
    default: QueueRequest(std::move(packet)); break;
    }
}

void CServiceLink::QueueRequest(Packet packet) {
    // Both fields are set before the task is made from the header, because later answers start
    // from a copy of the task's request.
    packet.header.error = 0;
    packet.header.started = 1;
    PendingTaskPtr task = m_tasks.Add(packet.header);
    if (!task) return;
    {
        const std::scoped_lock lock(m_queueLock);
        m_queue.push_back({std::move(task), std::move(packet.payload)});
    }
    // Called after the queue's lock is released, so a listener may take requests straight away.
    m_listener.OnRequestQueued();
}

// Once the receipt is out, the service counts the request as begun, and gives it to no other worker should this one
// die.
std::optional<CServiceLink::Request> CServiceLink::TakeRequest() {
    while (std::optional<Request> request = PopRequest()) {
        const TaskPackageHeader& header = request->task->Request();
        // A task that was failed while it waited in the queue is passed over without a receipt,
        // and the loop goes on to the next one.
        if (m_stopping || request->task->GetErrorCode() != ErrorCode::Success) {
            LogTrace("CTwainServer(non-scan): server exit remove task: %u_%d", ToInt(header.task), header.sequence);
        } else if (SendPackage(ReceiptOf(header)) == ErrorCode::Success) {
            return request;
        } else {
            LogDebug("no receipt could be sent for task: %u_%d", ToInt(header.task), header.sequence);
        }
    }
    return std::nullopt;
}

// Not under the queue's lock while the receipt is written, which may wait for the service to read.
std::optional<CServiceLink::Request> CServiceLink::PopRequest() {
    const std::scoped_lock lock(m_queueLock);
    if (m_queue.empty()) return std::nullopt;
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    return request;
}

ErrorCode CServiceLink::SendPackage(const TaskPackageHeader& header, ByteView payload) {
    LogTrace("CTwainServer::Send begin task=%s seq=%d status=%u event=%u\r\n", MemberName(header.task), header.sequence,
             ToInt(header.status), ToInt(header.event));
    // The service stops reading while it stores the pages before; if it has died, the pipe breaks.
    const ErrorCode error = m_channel.Send(header, payload, INFINITE);
    LogTrace("CTwainServer::Send end %d\r\n", ToInt(error));
    // A completed write shows that the service still reads, so a worker that only sends for a long
    // time is not taken for abandoned.
    if (error == ErrorCode::Success) m_silenceStart = ::GetTickCount64();
    return error;
}

std::optional<GlobalBlock> CServiceLink::SendBack(CPendingTask& task, TaskPackageHeader header, ByteView payload) {
    if (!Post(task, header, payload)) return std::nullopt;
    if (!NeedsAcknowledgement(header.event)) return GlobalBlock();
    return AwaitAcknowledgement(task, kLastPumpedMessage);
}

bool CServiceLink::Post(CPendingTask& task, TaskPackageHeader header, ByteView payload) {
    // The token goes out with the event to tie its acknowledgement to this task. The header is the
    // function's own copy, so the caller's stays unchanged.
    header.workerEvent = task.Token();
    return SendPackage(header, payload) == ErrorCode::Success;
}

std::optional<GlobalBlock> CServiceLink::AwaitAcknowledgement(CPendingTask& task, UINT lastMessage) {
    LogTrace("waiting client begin");
    std::optional<Packet> acknowledgement = task.Await(INFINITE, lastMessage);
    if (!acknowledgement) return std::nullopt;
    LogTrace("waiting client end");
    return std::move(acknowledgement->payload);
}

// The task leaves the list first: its acknowledgement, and the next request, may come before the write returns.
void CServiceLink::Finish(const PendingTaskPtr& task, const TaskPackageHeader& header, ByteView payload) {
    m_tasks.Remove(task);
    // If the last packet cannot be written, a failure without payload is tried instead. The task
    // is then removed a second time, when it has already left the list.
    if (const ErrorCode error = SendPackage(header, payload); error != ErrorCode::Success) ReplyFailure(task, error);
}

void CServiceLink::ReplyFailure(const PendingTaskPtr& task, ErrorCode error) {
    m_tasks.Remove(task);
    // Built from the request, so that the failure carries the same task and sequence and the
    // service can match it.
    TaskPackageHeader header = task->Request();
    header.status = PacketStatus::Failed;
    header.error = ToInt(error);
    SendPackage(header);
}
