// The clients of the process by their ids: a client is made by its first message, and closed by the registry's own
// thread when its lifetime says so. Any thread may call; nothing may still be calling when it is destroyed.
//
// A page's client starts its workers as it shakes hands, and a page can make as many clients as it likes, so the
// clients that pages of one origin have spoken to are bounded: beyond the bound the origin's next client is refused
// until one of them has closed, and the clients of other origins are served.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/client_adapter.h"
#include "dispatch/json_command.h"
#include "dispatch/rest_front.h"
#include "dispatch/sleep_notify.h"
#include "dispatch/work_group.h"

class VirtualTWAINClient {
public:
    // Both outlive the registry. Without a REST front, REST requests are like any others that match no route.
    VirtualTWAINClient(const TwainTaskCommandMap& commands, IRestFront* rest);
    // Closes every client, and waits for their work.
    ~VirtualTWAINClient();

    IRestFront* RestFront() const { return m_rest; }

    // Hands a request to its client, or answers why not. Of `message.command` only the body and the flags count.
    // Non-zero when the message was taken or answered. JSON of an impossible shape throws, and is not answered.
    int32_t DispatchWebSocketCommand(JsonCommand request, ProtocolParam message);
    // The one way in for the command of a REST request: for a new task under a new id, or for the live task of a
    // session that the REST front found. A session whose task has closed since is not made anew: the request is
    // answered as the front refuses a session that is gone, under the lock by which the task was taken out.
    enum class RestTarget { NewSession, FoundSession };
    int32_t DispatchRestCommand(const std::string& id, RestTarget target, ProtocolParam message);

    // Makes the client when there is none.
    bool GetClientImage(const std::string& id, const std::string& index, HostImageRecord& record, uint32_t& type,
                        bool webcam);
    // 0 when there is no such client.
    int32_t SetImageForClient(const std::string& id, ByteView file);

    ClientPresence FindPresence(const std::string& id) const;

    void CloseClientsOfSocket(uint32_t socket);
    void CollectAllClientsMemory();
    // From here on no client is closed by time, and none waits for its page.
    void StopVirtualTWAINClient();

private:
    using AdapterPtr = std::shared_ptr<VirtualTWAINAdapter>;

    // A client is made for the id only where `creates`.
    int32_t Dispatch(const std::string& id, TaskKind kind, ProtocolParam message, bool creates = true);
    int32_t RejectAbsentSession(const HostConnection& connection, const std::string& id, ClientPresence presence) const;
    // Nothing when there is no such client; `presence` then says whether it has closed.
    std::optional<VirtualTWAINAdapter::Use> FindClient(const std::string& id, ClientPresence& presence);
    // Nothing when `pageOrigin` is given and that origin holds its share of clients already.
    std::optional<VirtualTWAINAdapter::Use> FindOrCreateClient(const std::string& id, TaskKind kind,
                                                               const std::string* pageOrigin = nullptr);
    bool ClaimForOrigin(const std::string& id, const std::string& origin);
    void ReleaseClaim(const std::string& id);
    std::unique_ptr<TwainTask> MakeTask(const std::string& id, TaskKind kind);
    bool AdmitsOrigin(const std::string& id, const std::string& origin) const;

    void CloseClientThread();
    std::vector<AdapterPtr> ListClients() const;
    void ReviewClient(AdapterPtr client);
    void RememberClosed(const std::string& id);
    void CloseClient(AdapterPtr client);

    const TwainTaskCommandMap& m_commands;
    IRestFront* const m_rest;

    mutable std::mutex m_lockClients;  // guards the next five; taken before a client's own lock
    std::map<std::string, AdapterPtr> m_mapClients;
    std::map<std::string, std::string> m_originOfClient;  // of the page that spoke to it first, until it is closed
    std::map<std::string, size_t> m_clientsOfOrigin;
    std::set<std::string> m_closedIds;
    std::deque<std::string> m_closingOrder;

    std::atomic<bool> m_stopping = false;
    const Event m_wake;
    CSleepNotifyWrapper m_sleep;
    WorkGroup m_slowWork;  // closing and releasing, so that a client holds up few others and only for its turn
    std::thread m_closeThread;
};
