#include "worker/link/worker_connection.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <vector>

#include "addons/module_shelf.h"
#include "foundation/clock.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "imageio/operation_record.h"
#include "worker/link/worker_names.h"

namespace {

constexpr uint32_t kConnectTimeoutMs = 30'000;
// Half of the silence after which a worker ends.
constexpr uint32_t kHeartbeatPeriodMs = 30'000;
// A worker that misses the notice ends all the same, when its pipe breaks.
constexpr uint32_t kExitNoticeTimeoutMs = 500;
// A worker whose pipe has come to its end is dying; one that outlives this closed its pipe and goes on by itself.
constexpr uint32_t kDyingWorkerEndMs = 5'000;
// How long the tasks of a dead worker wait for what it left to be settled; a settler reads a few small files.
constexpr uint32_t kSettleLeftoversMs = 30'000;
// A worker names the few folders that its files go to: more are no work of a worker's.
constexpr size_t kMaxTemporaryFolders = 1'024;
// The longest path that Windows has; no name of more bytes fits the command line of a settler either.
constexpr size_t kMaxTemporaryFolderBytes = 32'767;

bool IsNotice(PacketEvent event) {
    return event == PacketEvent::RemoteScanStatus || event == PacketEvent::WebcamFrame ||
           event == PacketEvent::VideoStopped;
}

// What a worker that ended left to be settled once its process has ended, however long that takes, without a thread
// that waits for it meanwhile. The service never unloads the library, which the callback's code is in.
struct LateSettlement {
    UniqueHandle process;
    uint32_t processId;
    std::set<std::string> folders;
    CWorkerConnection::LeftoverSettler settle;
};

// The late settlements that are pending or under way. The service's end settles them before the process ends: an end
// that cut a settler's start short would leave that settler suspended for ever, before any code of its own has run.
class LateSettlements {
public:
    void Add(LateSettlement settlement) {
        std::unique_lock lock(m_lock);
        if (m_finished) {
            lock.unlock();
            return SettleOnceEnded(settlement, kSettleLeftoversMs);
        }
        auto pending = std::make_unique<Pending>(this, std::move(settlement));
        pending->wait = ::CreateThreadpoolWait(Callback, pending.get(), nullptr);
        if (!pending->wait) {
            Log(LogLevel::Error, "what worker %u left is settled when its files are next opened", pending->processId());
            return;
        }
        ::SetThreadpoolWait(pending->wait, pending->settlement.process.get(), nullptr);
        m_pending.push_back(std::move(pending));
    }

    // Settles each pending one whose worker ends within the time, with whatever time is left, after those under way.
    // Those that are added later are settled at once by whoever adds them.
    void Finish(uint32_t waitMs) {
        const Deadline deadline(waitMs);
        std::unique_lock lock(m_lock);
        m_finished = true;
        std::vector<std::unique_ptr<Pending>> pending = std::exchange(m_pending, {});
        lock.unlock();
        for (const auto& one : pending) {
            // A callback that has begun meanwhile found its settlement taken, and does nothing.
            ::SetThreadpoolWait(one->wait, nullptr, nullptr);
            ::WaitForThreadpoolWaitCallbacks(one->wait, TRUE);
            ::CloseThreadpoolWait(one->wait);
        }
        for (const auto& one : pending) {
            SettleOnceEnded(one->settlement, deadline.RemainingMs());
        }
        lock.lock();
        m_underWayEnded.wait(lock, [this] { return m_underWay == 0; });
    }

private:
    struct Pending {
        Pending(LateSettlements* owner, LateSettlement settlement) : owner(owner), settlement(std::move(settlement)) {}
        uint32_t processId() const { return settlement.processId; }

        LateSettlements* owner;
        LateSettlement settlement;
        PTP_WAIT wait = nullptr;
    };

    static void SettleNow(const LateSettlement& settlement, uint32_t waitMs) {
        settlement.settle(settlement.processId, settlement.folders, waitMs);
    }

    // Within the time, for the worker's end and then for its settler.
    static void SettleOnceEnded(const LateSettlement& settlement, uint32_t waitMs) {
        const Deadline deadline(waitMs);
        if (::WaitForSingleObject(settlement.process.get(), deadline.RemainingMs()) != WAIT_OBJECT_0 ||
            deadline.Expired()) {
            Log(LogLevel::Error,
                "worker %u has not ended in time: what it left is settled when its files are next opened",
                settlement.processId);
            return;
        }
        SettleNow(settlement, deadline.RemainingMs());
    }

    static void CALLBACK Callback(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WAIT wait, TP_WAIT_RESULT) {
        auto* pending = static_cast<Pending*>(context);
        LateSettlements& self = *pending->owner;
        std::unique_lock lock(self.m_lock);
        const auto found = std::ranges::find(self.m_pending, pending, &std::unique_ptr<Pending>::get);
        if (found == self.m_pending.end()) return;  // Finish has it
        const std::unique_ptr<Pending> taken = std::move(*found);
        self.m_pending.erase(found);
        ++self.m_underWay;
        lock.unlock();

        ::CallbackMayRunLong(instance);
        SettleNow(taken->settlement, kSettleLeftoversMs);
        ::CloseThreadpoolWait(wait);

        lock.lock();
        if (--self.m_underWay == 0) self.m_underWayEnded.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_underWayEnded;
    std::vector<std::unique_ptr<Pending>> m_pending;
    size_t m_underWay = 0;
    bool m_finished = false;
};

LateSettlements& GetLateSettlements() {
    static Immortal<LateSettlements> settlements;
    return *settlements;
}

}  // namespace

CWorkerConnection::CWorkerConnection(SStartedProcess process, std::string pipeName, std::string eventName,
                                     NoticeHandler onNotice, std::function<void()> onDeath,
                                     LeftoverSettler settleLeftovers, uint32_t silenceTimeoutMs)
    : m_process(std::move(process)),
      m_pipeName(std::move(pipeName)),
      m_eventName(std::move(eventName)),
      m_onNotice(std::move(onNotice)),
      m_onDeath(std::move(onDeath)),
      m_settleLeftovers(std::move(settleLeftovers)),
      m_silenceTimeoutMs(silenceTimeoutMs),
      m_responseThread(&CWorkerConnection::TwainServerResponseThread, this) {}

CWorkerConnection::~CWorkerConnection() {
    Disconnect();
    JoinResponseThread();
}

ErrorCode CWorkerConnection::WaitForConnection(uint32_t timeoutMs) const {
    if (IsConnected()) return ErrorCode::Success;
    if (!m_connectingOver.Wait(timeoutMs)) return ErrorCode::Timeout;
    return IsConnected() ? ErrorCode::Success : MakeSystemErrorCode(ERROR_PIPE_NOT_CONNECTED);
}

ErrorCode CWorkerConnection::Send(const TaskPackageHeader& header, ByteView payload, uint32_t timeoutMs) {
    // It reads nothing after its exit notice: a request goes to the next worker, as one to a closed pipe does.
    if (m_draining) return MakeSystemErrorCode(ERROR_OPERATION_ABORTED);
    LogTrace("CClientProxy::Send begin task=%s seq=%d status=%u event=%u", MemberName(header.task), header.sequence,
             ToInt(header.status), ToInt(header.event));
    const ErrorCode error = m_channel.Send(header, payload, timeoutMs);
    LogTrace("CClientProxy::Send end %d", ToInt(error));
    return error;
}

bool CWorkerConnection::FreeModules(uint32_t timeoutMs) {
    const TaskPackageHeader request = {.task = MemberId::FreeModules, .sequence = NextPacketSequence()};
    const PendingTaskPtr task = m_tasks.Add(request);
    if (!task) return false;
    const ScopeExit forget([&] { m_tasks.Remove(task); });
    if (Send(request) != ErrorCode::Success) return false;
    const std::optional<Packet> answer = task->Await(timeoutMs);
    return answer && answer->header.status == PacketStatus::Completed;
}

void CWorkerConnection::NotifyServerExit(const char* reason, PacketStatus notice) {
    // A worker that is to cancel everything ends its transfer as a cancel does, and may answer for it as for a scan
    // that ended by itself: the transfer counts as cancelled before the worker can hear of the notice.
    if (notice == PacketStatus::CancelAllAndExit) {
        if (const PendingTaskPtr transfer = m_tasks.FindLast(IsTransferTask)) transfer->Cancel(kExitGraceMs);
    }
    if (!m_exiting.exchange(true) && m_connected) {
        LogDebug("NotifyServerExit(%s)", reason);
        SendExitNotice(notice);
    }
    if (m_toldToExit && !m_pipe.IsClosed() && m_tasks.CloseSparing(ErrorCode::Timeout, MakesLastingChange)) {
        LogDebug("worker %u is left to finish a change", m_process.id);
        m_draining = true;
        return;
    }
    Disconnect();
}

bool CWorkerConnection::CancelTransfer(uint32_t graceMs) {
    const PendingTaskPtr transfer = m_tasks.FindLast(IsTransferTask);
    if (transfer && transfer->Cancel(graceMs)) SendExitNotice(PacketStatus::Exit);
    return transfer != nullptr;
}

void CWorkerConnection::SendExitNotice(PacketStatus notice) {
    m_toldToExit = true;  // before it can act on the notice
    Send({.sequence = NextPacketSequence(), .status = notice}, {}, kExitNoticeTimeoutMs);
}

void CWorkerConnection::Terminate() {
    ::TerminateProcess(Process(), 0);
}

// Nobody asked it to end, so its source goes with it as with a death; but it may have begun what it had taken.
void CWorkerConnection::EndStuckWorker() {
    if (m_stuck.exchange(true)) return;
    Log(LogLevel::Error, "worker %u has been stuck for %u ms, and is ended", m_process.id, m_silenceTimeoutMs);
    m_exiting = true;
    Terminate();
}

void CWorkerConnection::JoinResponseThread() {
    if (m_responseThread.joinable()) m_responseThread.join();
}

void CWorkerConnection::Disconnect() {
    m_exiting = true;
    m_pipe.Close();
    m_tasks.Close(ErrorCode::Timeout);
}

void CWorkerConnection::TwainServerResponseThread() {
    LogTrace("TwainServerResponseThread begin");
    // A notice may need a module, such as a frame that a page's stream gets as a JPEG. Were it held back by a
    // replacement, this thread would not read the answer that the replacement waits for.
    const ModuleWaitRefusal noWaits;
    try {
        if (Connect()) {
            while (ReceivePacket()) {
            }
        }
    } catch (const std::exception& failure) {
        Log(LogLevel::Error, "unhandled exception: %s", failure.what());
    }
    // Before the tasks learn of it, so that they can tell a death from an exit. Only a pipe read to its end says that
    // the worker sent nothing more: one that the service closed may still have held a receipt.
    if (!m_exiting && !m_toldToExit && m_pipe.WasReadToEnd()) m_lost = true;
    if ((m_lost || m_stuck) && m_onDeath) m_onDeath();
    // Every end comes here, and this thread names the folders: none is named after it.
    SettleLeftovers(m_lost || m_stuck);
    Disconnect();
    m_connectingOver.Set();
    m_onNotice({.header = {.status = PacketStatus::Exit}, .payload = {}});
    LogTrace("TwainServerResponseThread end");
}

bool CWorkerConnection::Connect() {
    const PipeResult result = m_pipe.Connect(m_pipeName, Process(), kConnectTimeoutMs);
    if (result == PipeResult::TimedOut) LogTrace("CScanClientProxy::connection time out");
    if (result != PipeResult::Done) {
        // It has no work to finish, and no pipe whose breaking would end it.
        Terminate();
        return false;
    }
    m_silenceStart = ::GetTickCount64();
    OfferPayloadSections();
    if (!SendHeartbeat()) return false;
    m_connected = true;
    m_connectingOver.Set();
    return true;
}

bool CWorkerConnection::ReceivePacket() {
    Packet packet;
    const PipeResult result = m_channel.Receive(packet, ReadWaitMs());
    if (result == PipeResult::TimedOut && ReadWaitMs() == 0) {
        EndStuckWorker();
        return false;
    }
    if (result == PipeResult::TimedOut) return KeepReading();
    if (result == PipeResult::Failed) {
        LogTrace("CScanClientProxy::receive2 failed %u", m_pipe.GetLastError());
        return false;
    }
    // What this thread does with a packet may wait for others; the silence begins when it reads again.
    const ScopeExit readsAgain([this] { m_silenceStart = ::GetTickCount64(); });

    const TaskPackageHeader header = packet.header;
    LogTrace("CScanClientProxy::receive1 task=%s seq=%d status=%u event=%u code=%d", MemberName(header.task),
             header.sequence, ToInt(header.status), ToInt(header.event), header.error);
    if (header.event == PacketEvent::OperationTimeout) {
        LogDebug("Operation %u timeout", ToInt(header.task));
        m_exiting = true;  // the worker gave up on a request that it had taken
        Terminate();
        return false;
    }
    if (header.status == PacketStatus::Heartbeat) {
        m_answersHeartbeats = true;
        return true;
    }
    if (header.event == PacketEvent::TemporaryFolder) {
        NoteTemporaryFolder(packet.payload.bytes());
        return true;
    }
    if (!IsNotice(header.event)) return DeliverToTask(std::move(packet));
    m_onNotice(std::move(packet));
    return true;
}

bool CWorkerConnection::DeliverToTask(Packet packet) {
    const PendingTaskPtr task = m_tasks.Find(packet.header);
    if (!task) return true;
    if (!task->Deliver(std::move(packet))) {
        LogDebug("Task has error %d, ignore the event", ToInt(task->GetErrorCode()));
    }
    while (!task->WaitForRoom(kHeartbeatPeriodMs)) {
        if (!KeepReading()) return false;
    }
    return true;
}

// The service's payloads use the sections only once the worker has been sent its handles: it reads that packet before
// any that uses them.
void CWorkerConnection::OfferPayloadSections() {
    PayloadSectionsGrant grant;
    std::optional<CPayloadSections> sections = CPayloadSections::Make(Process(), grant);
    if (!sections || Send({.event = PacketEvent::PayloadSections}, BytesOf(grant)) != ErrorCode::Success) return;
    m_channel.UseSections(std::move(*sections));
}

// Until the next heartbeat is due, or, for a worker that is judged by its silence, until the end of that. 0 once the
// silence has lasted the whole time-out: the worker has had half of it to answer a heartbeat.
uint32_t CWorkerConnection::ReadWaitMs() const {
    if (!m_answersHeartbeats || m_silenceTimeoutMs == 0) return kHeartbeatPeriodMs;
    const uint64_t silentMs = ::GetTickCount64() - m_silenceStart;
    if (silentMs >= m_silenceTimeoutMs) return 0;
    const uint64_t halfMs = m_silenceTimeoutMs / 2;
    const uint64_t untilMs = silentMs < halfMs ? halfMs - silentMs : m_silenceTimeoutMs - silentMs;
    return static_cast<uint32_t>(std::min<uint64_t>(untilMs, kHeartbeatPeriodMs));
}

// A heartbeat that did not go out ends the reading only when it closed the pipe. A broken pipe still holds what the
// worker sent before it died, which the reader takes before it comes to the end.
bool CWorkerConnection::KeepReading() {
    return SendHeartbeat() || !m_pipe.IsClosed();
}

bool CWorkerConnection::SendHeartbeat() {
    const ErrorCode error = Send({.sequence = NextPacketSequence(), .status = PacketStatus::Heartbeat});
    if (error == ErrorCode::Success) return true;
    LogTrace("CScanClientProxy::send heart beat failed %d %u", ToInt(error), m_pipe.GetLastError());
    return false;
}

void CWorkerConnection::NoteTemporaryFolder(ByteView folder) {
    if (folder.size() > kMaxTemporaryFolderBytes) {
        Log(LogLevel::Error, "worker %u names a folder of %zu bytes", m_process.id, folder.size());
        return;
    }
    if (m_temporaryFolders.size() < kMaxTemporaryFolders) m_temporaryFolders.emplace(AsText(folder));
}

// A death is settled before the requests learn of it. A worker that ends otherwise, as one told to exit, may still
// finish what it writes: it is settled once its process has ended, and nobody waits for that.
void CWorkerConnection::SettleLeftovers(bool beforeTheRequests) {
    std::set<std::string> folders = std::exchange(m_temporaryFolders, {});
    if (folders.empty() || !m_settleLeftovers) return;
    if (beforeTheRequests && ::WaitForSingleObject(Process(), kDyingWorkerEndMs) == WAIT_OBJECT_0) {
        LogDebug("settling what worker %u left in %zu folders", m_process.id, folders.size());
        return m_settleLeftovers(m_process.id, folders, kSettleLeftoversMs);
    }
    HANDLE process = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), Process(), ::GetCurrentProcess(), &process, SYNCHRONIZE, FALSE, 0)) {
        Log(LogLevel::Error, "what worker %u left is settled when its files are next opened", m_process.id);
        return;
    }
    GetLateSettlements().Add({UniqueHandle(process), m_process.id, std::move(folders), m_settleLeftovers});
}

void FinishLateSettlements(uint32_t waitMs) {
    GetLateSettlements().Finish(waitMs);
}
