// The service's end of one worker process, which it starts on demand and replaces when it is gone.
//
//     no worker --CreateTwainServerIfNotExist--> starting --pipe opened--> connected
//                              ^                    |                          |
//                              +---- exiting <------+--------------------------+
//                                            exit notice, broken pipe, the worker's own time-out
//
// Any thread may call. A worker ends when it is told to or when its pipe breaks, so none outlasts its link for long.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/error_code.h"
#include "service/connection.h"
#include "worker/link/packet.h"

class CWorkerConnection;

enum class WorkerKind : uint32_t { Scan = 0, NonScan = 1 };

enum class WorkerStart { InBackground, AndWait };

enum class WorkerExit {
    Finish,     // the worker ends once its work is over
    CancelAll,  // it ends at once
};

class CClientProxy {
public:
    struct Owner {
        std::function<std::string()> executable;
        std::function<void()> beforeStart;            // of each new worker, on the thread that starts it
        std::function<void(Packet packet)> onNotice;  // a packet that no request waits for, on the link's thread
        std::function<void()> onDeath;                // see CWorkerConnection
    };

    CClientProxy(WorkerKind kind, Owner owner);
    ~CClientProxy();

    // Whose desktop and account the next worker gets.
    void SetClientProcess(SConnectionOwner client);

    // In the background, Success only means that the program was started.
    ErrorCode CreateTwainServerIfNotExist(WorkerStart start);
    // Requests that are still waiting fail. The next one starts a new worker.
    void NotifyServerExit(const char* reason, WorkerExit how = WorkerExit::Finish);
    void SendKeepAlive();
    // Without an answer, and only to a worker that is connected.
    void SendQuietly(MemberId task, ByteView payload);

    bool IsConnected() const;
    bool IsExiting() const;

    // While the mark is set, the client is about to be destroyed and its operations do nothing.
    void SetDestroyLater() { m_destroyLater = true; }
    void ClearDestroyLater() { m_destroyLater = false; }
    bool IsDestroyLater() const { return m_destroyLater; }

    // The latest worker, in whatever state; null before the first.
    std::shared_ptr<CWorkerConnection> GetConnection() const;

private:
    ErrorCode LaunchWorker();
    void RetireWorker();

    const WorkerKind m_kind;
    const Owner m_owner;
    std::atomic<bool> m_destroyLater = false;

    std::mutex m_startLock;
    mutable std::mutex m_stateLock;  // guards the next two
    SConnectionOwner m_client;
    std::shared_ptr<CWorkerConnection> m_connection;
};
