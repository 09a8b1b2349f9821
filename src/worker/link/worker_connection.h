// One worker process as the service sees it: its pipe, the requests that it has, and the thread that receives its
// packets. Once it is exiting it stays so; the link makes a new one for the next worker. Any thread may call.
//
// The temporary files that a worker leaves are settled once its process has ended, however it ended: before the tasks
// learn of a death or of its end for its silence, and otherwise whenever the process ends, with nobody waiting for it
// but the service's end.
// The folders are the worker's word, so the service does not touch them itself: it hands them to a settler, which works
// in a process of the worker's user.
//
// A worker answers each heartbeat from the thread that reads its pipe, whatever its window thread is busy with. One
// that has answered one, and then sends nothing while the service waits to read for the silence time-out, is stopped or
// stuck: it is ended, and its tasks get Timeout. Time in which the service does not read, as while it stores pages,
// does not count.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "service/process_launch.h"
#include "worker/link/packet_channel.h"
#include "worker/link/task_list.h"

class CWorkerConnection {
public:
    using NoticeHandler = std::function<void(Packet)>;
    // Settles what the process of that id left in those folders, and waits for that at most the time given.
    using LeftoverSettler =
        std::function<void(uint32_t processId, const std::set<std::string>& folders, uint32_t waitMs)>;

    // Starts connecting to the pipe that the process is to serve. The last notice has the status Exit. `onDeath` runs
    // on the thread that receives, once it knows that the worker died (WasLost) or ended it for its silence, before the
    // requests learn of it. A silence time-out of 0 never ends the worker.
    CWorkerConnection(SStartedProcess process, std::string pipeName, std::string eventName, NoticeHandler onNotice,
                      std::function<void()> onDeath = {}, LeftoverSettler settleLeftovers = {},
                      uint32_t silenceTimeoutMs = 0);
    ~CWorkerConnection();

    // Success once it is connected.
    ErrorCode WaitForConnection(uint32_t timeoutMs) const;
    bool IsConnected() const { return m_connected && !m_exiting; }
    bool IsExiting() const { return m_exiting; }
    // Whether its pipe was read to its end before anyone told it to exit: it died, and every packet that it sent has
    // been delivered. A pipe that the service closed itself, as a send that timed out does, is an exit, and so is the
    // end of one that was told to exit after the transfer that it is finishing (CancelTransfer).
    bool WasLost() const { return m_lost; }

    CTaskList& Tasks() { return m_tasks; }
    ErrorCode Send(const TaskPackageHeader& header, ByteView payload = {}, uint32_t timeoutMs = kPipeStallTimeoutMs);
    // Has the worker free the modules that nothing of it uses, after what it is doing. False when it has not said so
    // within the time.
    bool FreeModules(uint32_t timeoutMs);

    // Closes the pipe behind the notice. The tasks get Timeout, after the packets that they already have. A task whose
    // operation MakesLastingChange is the exception: the worker may be carrying it out, and finishes it before it ends.
    // While there is one, the pipe stays open and is read until the worker closes it, so that its answer says what was
    // done; nothing more is sent, and every other task ends at once. With CancelAllAndExit, the transfer under way is
    // cancelled as by CancelTransfer, whatever the worker answers for it afterwards.
    void NotifyServerExit(const char* reason, PacketStatus notice = PacketStatus::Exit);
    // Tells the worker to exit, but goes on listening: the sheet that it has fed is still to come. The thread that
    // waits for the transfer does the rest. False when there is no transfer.
    bool CancelTransfer(uint32_t graceMs);
    // For a worker that no longer answers, and would otherwise keep hold of the scanner.
    void Terminate();
    // For one that has held something of the service's for the silence time-out, or been silent for it: it is ended as
    // by a death that nobody asked for, except that what it had taken goes to no other worker.
    void EndStuckWorker();
    uint32_t SilenceTimeoutMs() const { return m_silenceTimeoutMs; }
    // After an exit notice, and not from a notice handler: no handler runs once it has returned.
    void JoinResponseThread();

    HANDLE Process() const { return m_process.handle.get(); }
    // The base of the names of the objects that this worker shares with the service.
    const std::string& EventName() const { return m_eventName; }

private:
    void TwainServerResponseThread();
    bool Connect();
    void OfferPayloadSections();
    bool ReceivePacket();
    bool DeliverToTask(Packet packet);
    bool SendHeartbeat();
    bool KeepReading();
    uint32_t ReadWaitMs() const;
    void SendExitNotice(PacketStatus notice);
    void Disconnect();
    void NoteTemporaryFolder(ByteView folder);
    // On the receiving thread, at its end.
    void SettleLeftovers(bool beforeTheRequests);

    const SStartedProcess m_process;
    const std::string m_pipeName;
    const std::string m_eventName;
    const NoticeHandler m_onNotice;
    const std::function<void()> m_onDeath;
    const LeftoverSettler m_settleLeftovers;
    const uint32_t m_silenceTimeoutMs;

    CPipeCommunicationClient m_pipe;
    CPacketChannel m_channel{m_pipe};
    CTaskList m_tasks;

    const Event m_connectingOver{Event::Kind::ManualReset};
    std::atomic<bool> m_connected = false;
    std::atomic<bool> m_exiting = false;
    std::atomic<bool> m_toldToExit = false;  // by an exit notice, which it may still be carrying out
    std::atomic<bool> m_draining = false;    // the pipe is only read, for the answer of a lasting change
    std::atomic<bool> m_lost = false;
    std::atomic<bool> m_stuck = false;
    bool m_answersHeartbeats = false;  // and so is judged by its silence; these two only on the receiving thread
    uint64_t m_silenceStart = 0;       // the tick at which the service last began to wait for a packet
    std::set<std::string> m_temporaryFolders;  // that the worker named, on the receiving thread
    std::thread m_responseThread;
};

// Settles, before the service ends, what the workers left to be settled once their processes end: each whose process
// ends within the time, after the settlements under way. The thread that names one after this waits for it itself.
void FinishLateSettlements(uint32_t waitMs);
