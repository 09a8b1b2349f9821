#include "dispatch/client_registry.h"

#include <algorithm>
#include <exception>

#include "dispatch/step_log.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "foundation/secrets.h"
#include "foundation/string_utils.h"

namespace {

// How late a time-out may be noticed. Commands do not depend on it: a queue starts its next one itself.
constexpr uint32_t kReviewPeriodMs = 250;

// Every one-off REST request is a client, so the ids of closed ones cannot be kept for ever.
constexpr size_t kMaxClosedIds = 16384;

// Clients closed or released at once. A close waits for the client's workers to end, which a hung driver can make
// last, so a few go side by side; the rest wait their turn, at the cost of their memory and no thread each, however
// many pages or REST requests end together.
constexpr size_t kMaxClosingAtOnce = 8;

// The clients of one page origin, each with its scan worker and perhaps a file worker. A page's tabs need a few; the
// system runs only so many processes, and the origins together must stay well within that.
constexpr size_t kMaxClientsPerOrigin = 32;
constexpr char kTooManyClients[] =
    "Too many clients of this site are open at once. Close one of its pages or call dispose, and try again.";

// The id names the client's cache folder.
bool IsValidClientId(const std::string& id) {
    const auto isAllowed = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-'; };
    if (!id.empty() && std::ranges::all_of(id, isAllowed)) return true;
    Log(LogLevel::Error, "Invalid json command format. cmd = [%s]", id.c_str());
    return false;
}

// What names the request in its answer: a page waits for the answer that carries its cmdId.
struct RequestName {
    std::string id;
    std::string method;
    std::optional<std::string> cmdId;  // none when the request's cannot be read
};

// The answer to a message that reaches no task.
int32_t Reject(const HostConnection& connection, const RequestName& request, ErrorCode code, const char* description) {
    Answer answer = CreateFailure(-1, code, description);
    answer.name = request.method;
    return SendBackToHost(connection, BuildResponseJson(request.id, std::move(answer), request.cmdId));
}

int32_t RejectUnparsed(const HostConnection& connection, const RequestName& request) {
    Log(LogLevel::Error, "Create twain client failed. Command ignored. cmd = [%s]", TextForLog(request.method).c_str());
    return Reject(connection, request, ErrorCode::CommandParseFailed, ErrorMessageConstants::kCommandParseFailed);
}

int32_t RejectBrowser(const HostConnection& connection, const RequestName& request) {
    Log(LogLevel::Error, "Invalid browser type. Browser Type = [%u]", connection.browserType);
    return Reject(connection, request, ErrorCode::UnsupportedBrowser, ErrorMessageConstants::kUnsupportedBrowser);
}

}  // namespace

VirtualTWAINClient::VirtualTWAINClient(const TwainTaskCommandMap& commands, IRestFront* rest)
    : m_commands(commands),
      m_rest(rest),
      m_slowWork(kMaxClosingAtOnce),
      m_closeThread(&VirtualTWAINClient::CloseClientThread, this) {
    HostActivity::Forget();
}

VirtualTWAINClient::~VirtualTWAINClient() {
    LogDebug("~VirtualTWAINClient begin");
    StopVirtualTWAINClient();
    m_closeThread.join();

    // A handler that is still running may be asking about another client.
    std::unique_lock lock(m_lockClients);
    auto clients = std::exchange(m_mapClients, {});
    lock.unlock();
    for (auto& [id, client] : clients) {
        CloseClient(std::move(client));
    }
    m_slowWork.Wait();
    LogDebug("~VirtualTWAINClient end");
}

void VirtualTWAINClient::StopVirtualTWAINClient() {
    m_stopping = true;
    m_wake.Set();
    {
        const std::scoped_lock lock(m_lockClients);
        for (const auto& [id, client] : m_mapClients) {
            client->Task().OnServiceStopping();
        }
    }
    if (m_rest) m_rest->CancelAllHttpModuleRequests();
}

// ---- Messages ----

int32_t VirtualTWAINClient::DispatchWebSocketCommand(JsonCommand request, ProtocolParam message) {
    const std::string id = request.GetId();
    std::optional<CommandStruct> command = request.ParseCommandStruct();
    // A REST request may name files for the library to read and delete, which only the host can vouch for.
    if (!command || command->method == kRestCommandName) {
        const auto reject = message.connection.browserType == 0 ? RejectBrowser : RejectUnparsed;
        return reject(message.connection, {id, request.GetName(), request.GetCmdId()});
    }

    command->eventsAllowed = message.command.eventsAllowed;
    command->body = std::move(message.command.body);
    command->bodyIsBase64 = message.command.bodyIsBase64;
    message.command = std::move(*command);
    return Dispatch(id, TaskKind::Page, std::move(message));
}

int32_t VirtualTWAINClient::DispatchRestCommand(const std::string& id, RestTarget target, ProtocolParam message) {
    return Dispatch(id, TaskKind::Rest, std::move(message), target == RestTarget::NewSession);
}

int32_t VirtualTWAINClient::Dispatch(const std::string& id, TaskKind kind, ProtocolParam message, bool creates) {
    const HostActivity::Dispatch dispatch;
    RefreshStepLog();
    LogStep("Received Command");

    const RequestName request{id, message.command.method, message.command.cmdId};
    if (message.connection.browserType == 0) return RejectBrowser(message.connection, request);
    if (!IsValidClientId(id)) return RejectUnparsed(message.connection, request);
    if (message.connection.isWebSocket) LogStep("Websocket command. fd = %u.", message.connection.socket);
    LogStep("Json command parse succeed.");

    message.receivedTicks = ::GetTickCount();
    message.command.host = message.connection.functions;
    const std::string* pageOrigin = kind == TaskKind::Page ? &message.connection.origin : nullptr;
    ClientPresence presence = ClientPresence::Unknown;
    auto client = creates ? FindOrCreateClient(id, kind, pageOrigin) : FindClient(id, presence);
    if (!client && !creates) return RejectAbsentSession(message.connection, id, presence);
    if (!client) return Reject(message.connection, request, ErrorCode::Busy, kTooManyClients);
    return (*client)->AcceptCommand(std::move(message));
}

int32_t VirtualTWAINClient::RejectAbsentSession(const HostConnection& connection, const std::string& id,
                                                ClientPresence presence) const {
    LogDebug("REST session [%s] has closed since its request was judged", id.c_str());
    const RestDecision refusal = m_rest->RefuseAbsentSession(presence);
    return SendBackToHost(connection, refusal.answer, {}, refusal.headersJson.c_str());
}

std::optional<VirtualTWAINAdapter::Use> VirtualTWAINClient::FindClient(const std::string& id,
                                                                       ClientPresence& presence) {
    const std::scoped_lock lock(m_lockClients);
    if (const auto known = m_mapClients.find(id); known != m_mapClients.end()) {
        return std::optional<VirtualTWAINAdapter::Use>(std::in_place, *known->second);
    }
    presence = m_closedIds.contains(id) ? ClientPresence::Closed : ClientPresence::Unknown;
    return std::nullopt;
}

std::optional<VirtualTWAINAdapter::Use> VirtualTWAINClient::FindOrCreateClient(const std::string& id, TaskKind kind,
                                                                               const std::string* pageOrigin) {
    const std::scoped_lock lock(m_lockClients);
    if (pageOrigin && !ClaimForOrigin(id, *pageOrigin)) return std::nullopt;
    if (const auto known = m_mapClients.find(id); known != m_mapClients.end()) {
        LogStep("Twain client [%s] exists. Processing the command right now.", id.c_str());
        return std::optional<VirtualTWAINAdapter::Use>(std::in_place, *known->second);
    }

    LogDebug("Command from new client [%s]. Create a new twain client!", id.c_str());
    // A client that could not be made holds no place of its origin.
    ScopeExit releaseClaim([&] { ReleaseClaim(id); });
    auto task = MakeTask(id, kind);
    task->m_evtCloseTimeoutChanged += {this, [this] { m_wake.Set(); }};
    const auto client = std::make_shared<VirtualTWAINAdapter>(std::move(task));
    m_mapClients.emplace(id, client);
    releaseClaim.Dismiss();
    // Under the lock that the stop takes to tell those before it: none made meanwhile waits on through the stop.
    if (m_stopping) client->Task().OnServiceStopping();
    LogDebug("Twain Client [%s] added, total: %zu", id.c_str(), m_mapClients.size());
    if (m_mapClients.size() == 1) m_wake.Set();
    return std::optional<VirtualTWAINAdapter::Use>(std::in_place, *client);
}

// Needs the lock. A client that another page has spoken to first stays of that page's origin.
bool VirtualTWAINClient::ClaimForOrigin(const std::string& id, const std::string& origin) {
    if (m_originOfClient.contains(id)) return true;
    size_t& clients = m_clientsOfOrigin[origin];
    if (clients >= kMaxClientsPerOrigin) {
        Log(LogLevel::Error, "Too many clients of origin [%s]: %zu. Client [%s] refused.", TextForLog(origin).c_str(),
            clients, id.c_str());
        return false;
    }
    ++clients;
    m_originOfClient.emplace(id, origin);
    return true;
}

// Needs the lock.
void VirtualTWAINClient::ReleaseClaim(const std::string& id) {
    const auto claim = m_originOfClient.find(id);
    if (claim == m_originOfClient.end()) return;
    if (const auto clients = m_clientsOfOrigin.find(claim->second); --clients->second == 0) {
        m_clientsOfOrigin.erase(clients);
    }
    m_originOfClient.erase(claim);
}

std::unique_ptr<TwainTask> VirtualTWAINClient::MakeTask(const std::string& id, TaskKind kind) {
    if (kind == TaskKind::Page) return std::make_unique<TwainTask>(id, kind, m_commands);
    return m_rest->MakeTask(id, std::bind_front(&VirtualTWAINClient::AdmitsOrigin, this));
}

bool VirtualTWAINClient::AdmitsOrigin(const std::string& id, const std::string& origin) const {
    const std::scoped_lock lock(m_lockClients);
    const auto known = m_mapClients.find(id);
    return known == m_mapClients.end() || known->second->Task().AdmitsOrigin(origin);
}

bool VirtualTWAINClient::GetClientImage(const std::string& id, const std::string& index, HostImageRecord& record,
                                        uint32_t& type, bool webcam) {
    if (!IsValidClientId(id)) return false;
    return (*FindOrCreateClient(id, TaskKind::Page))->Task().GetImageForHost(index, record, type, webcam);
}

int32_t VirtualTWAINClient::SetImageForClient(const std::string& id, ByteView file) {
    std::unique_lock lock(m_lockClients);
    const auto known = m_mapClients.find(id);
    if (known == m_mapClients.end()) return 0;
    const VirtualTWAINAdapter::Use client(*known->second);
    lock.unlock();

    LogDebug("set image by twain client [%s]!", id.c_str());
    return client->Task().SetImageData(file);
}

ClientPresence VirtualTWAINClient::FindPresence(const std::string& id) const {
    const std::scoped_lock lock(m_lockClients);
    if (m_closedIds.contains(id)) return ClientPresence::Closed;
    return m_mapClients.contains(id) ? ClientPresence::Live : ClientPresence::Unknown;
}

void VirtualTWAINClient::CloseClientsOfSocket(uint32_t socket) {
    const std::scoped_lock lock(m_lockClients);
    for (const auto& [id, client] : m_mapClients) {
        client->OnSocketClosed(socket);
    }
}

void VirtualTWAINClient::CollectAllClientsMemory() {
    const std::scoped_lock lock(m_lockClients);
    for (const auto& [id, client] : m_mapClients) {
        client->Task().CollectMemory();
    }
}

// ---- Closing ----

void VirtualTWAINClient::CloseClientThread() {
    while (!m_stopping) {
        bool anyClient = true;
        try {
            std::vector<AdapterPtr> clients = ListClients();
            anyClient = !clients.empty();
            for (AdapterPtr& client : clients) {
                ReviewClient(std::move(client));
            }
        } catch (const std::exception& failure) {
            Log(LogLevel::Error, "unhandled exception: %s", failure.what());
        }
        m_wake.Wait(anyClient ? kReviewPeriodMs : INFINITE);
    }
    LogDebug("Close client thread stopped.");
}

std::vector<VirtualTWAINClient::AdapterPtr> VirtualTWAINClient::ListClients() const {
    const std::scoped_lock lock(m_lockClients);
    std::vector<AdapterPtr> clients;
    for (const auto& [id, client] : m_mapClients) {
        clients.push_back(client);
    }
    return clients;
}

void VirtualTWAINClient::ReviewClient(AdapterPtr client) {
    ClientLifetime::Circumstances circumstances = client->Tick();
    circumstances.sleeping = m_sleep.IsSleeping();

    // Under the lock, so that no use can begin between the verdict and the removal.
    const std::scoped_lock lock(m_lockClients);
    const ClientLifetime::Verdict verdict = client->Review(circumstances);
    if (verdict == ClientLifetime::Verdict::ReleaseDevices) {
        const std::string& id = client->Task().GetId();
        if (circumstances.sleeping) LogDebug("CloseClientThread: sleep mode, don't delete client %s", id.c_str());
        m_slowWork.Run([client = std::move(client)] { client->ReleaseDevices(); });
    } else if (verdict == ClientLifetime::Verdict::Close) {
        RememberClosed(client->Task().GetId());
        ReleaseClaim(client->Task().GetId());
        m_mapClients.erase(client->Task().GetId());
        CloseClient(std::move(client));
    }
}

void VirtualTWAINClient::RememberClosed(const std::string& id) {
    if (!m_closedIds.insert(id).second) return;
    m_closingOrder.push_back(id);
    if (m_closingOrder.size() <= kMaxClosedIds) return;
    m_closedIds.erase(m_closingOrder.front());
    m_closingOrder.pop_front();
}

// Takes the last reference, unless a release that is still running has one too.
void VirtualTWAINClient::CloseClient(AdapterPtr client) {
    m_slowWork.Run([client = std::move(client)]() mutable {
        const std::string id = client->Task().GetId();
        const uint32_t socket = client->Task().GetEventChannel().socket;
        LogDebug("Client time to close [%s]", id.c_str());
        client.reset();
        LogDebug("Client closed, id = [%s], wsi = [%u].", id.c_str(), socket);
    });
}
