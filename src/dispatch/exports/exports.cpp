// The library's whole outside surface, as <corvantis/host.h> describes it. No exception leaves it.
#include <corvantis/host.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dispatch/client_registry.h"
#include "dispatch/http_router.h"
#include "foundation/constants.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "handlers/command_table.h"
#include "rest/front.h"
#include "service/cache_ownership.h"
#include "service/environment.h"
#include "service/settings.h"
#include "worker/link/worker_connection.h"
#include "worker/server/worker_process.h"

namespace {

constexpr uint32_t kPlainPort = 18622;
constexpr uint32_t kSecurePort = 18623;
constexpr uint32_t kBusyWaitTimeout = 1;
constexpr uint32_t kQuietWaitTimeout = 100;
// How long the end of the service waits for the workers that were told to exit, and for their settlers.
constexpr uint32_t kSettleAtEndMs = 30'000;

// Shared, so that an export which is still running keeps the registry that the host destroys.
using RegistryPtr = std::shared_ptr<VirtualTWAINClient>;

struct RegistrySlot {
    std::mutex lock;
    RegistryPtr registry;
};

Immortal<RegistrySlot> g_slot;

RegistryPtr GetVirtualTWAINClient() {
    const std::scoped_lock lock(g_slot->lock);
    if (!g_slot->registry) g_slot->registry = std::make_shared<VirtualTWAINClient>(GetCommandTable(), &GetRestFront());
    return g_slot->registry;
}

void DestroyVirtualTWAINClient() {
    std::unique_lock lock(g_slot->lock);
    RegistryPtr registry = g_slot->registry;
    lock.unlock();
    // External requests may call the exports until they have ended.
    if (registry && registry->RestFront()) registry->RestFront()->DestroyHttpModule();

    lock.lock();
    g_slot->registry.reset();
    lock.unlock();
    registry.reset();
    // The workers have been told to exit. The process ends once this returns, and would cut short a settler's start.
    FinishLateSettlements(kSettleAtEndMs);
    FlushLog();
}

// The result of `body`, or zero when it throws.
template <class Body>
auto Guarded(const char* what, Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& failure) {
        LogDebug("%s exception: %s", what, failure.what());
        return decltype(body())();
    }
}

std::string_view TextOrEmpty(const char* text) {
    return text ? text : "";
}

uint32_t CopyOut(const std::string& text, char* buffer) {
    if (buffer) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<uint32_t>(text.size() + 1);
}

int32_t DistributeWebSocketCommand(HostConnection connection, std::string_view text, const uint8_t* data,
                                   uint32_t dataLength) {
    ProtocolParam message{.connection = std::move(connection)};
    if (data) {
        message.command.body = GlobalBlock::CopyOf({data, dataLength});
        if (!message.command.body) Log(LogLevel::Error, "Out of memory %u .", dataLength);
    }
    return GetVirtualTWAINClient()->DispatchWebSocketCommand(JsonCommand(text), std::move(message));
}

// Before the service has a client, so that all that it finds there was left by hosts that ended.
void TakeCacheFolderForTheProcess() {
    static Immortal<UniqueHandle> held;
    if (!*held) *held = TakeCacheFolder(GetCacheFolder());
}

void ConfigureWorkers(const char* fileWorkerPath, const char* argumentText) {
    if (argumentText) SetWorkerArgumentText(argumentText);
    if (fileWorkerPath) SetSecondWorkerExePath(fileWorkerPath);
}

bool RunAction(int32_t action, const char* path, const char* text) {
    switch (action) {
    case HostActionStart:
        InitServiceEnvironment();
        SetWorkMode(ReadWorkModeSetting());
        TakeCacheFolderForTheProcess();
        ConfigureWorkers(path, text);
        return true;
    case HostActionStartInWorkMode3:
        SetWorkMode(WorkMode::PerUser);
        InitServiceEnvironment();
        TakeCacheFolderForTheProcess();
        ConfigureWorkers(path, text);
        return true;
    case HostActionStop:
        SetServiceStopping(true);
        GetVirtualTWAINClient()->StopVirtualTWAINClient();
        return true;
    case HostActionDestroy: DestroyVirtualTWAINClient(); return true;
    case HostActionFlushLog: FlushLog(); return true;
    case HostActionCollectMemory: GetVirtualTWAINClient()->CollectAllClientsMemory(); return true;
    case HostActionNothing: return true;
    default: return false;
    }
}

}  // namespace

int32_t DistributeCommand(uint32_t connectionId, uint64_t hostContext, int32_t isWebSocket, const char* text,
                          const char* httpContent, const uint8_t* data, uint32_t dataLength, uint32_t browserType,
                          HostSendFunction send, uint32_t socket, const char* origin, HostFetchFunction fetch,
                          HostUploadMapFunction uploadMap, HostModuleCallFunction moduleCall) {
    return DistributeCommandEx(connectionId, hostContext, isWebSocket, text, httpContent, data, dataLength, browserType,
                               send, socket, origin, fetch, uploadMap, moduleCall, nullptr);
}

int32_t DistributeCommandEx(uint32_t connectionId, uint64_t hostContext, int32_t isWebSocket, const char* text,
                            const char* httpContent, const uint8_t* data, uint32_t dataLength, uint32_t browserType,
                            HostSendFunction send, uint32_t socket, const char* origin, HostFetchFunction fetch,
                            HostUploadMapFunction uploadMap, HostModuleCallFunction moduleCall,
                            HostModuleCallExFunction moduleCallEx) {
    return Guarded(isWebSocket ? "command" : "http", [&] {
        HostConnection connection{.connectionId = connectionId,
                                  .hostContext = hostContext,
                                  .send = send,
                                  .socket = socket,
                                  .isWebSocket = isWebSocket != 0,
                                  .browserType = browserType,
                                  .origin = std::string(TextOrEmpty(origin)),
                                  .functions = {fetch, uploadMap, moduleCall, moduleCallEx}};
        if (isWebSocket) return DistributeWebSocketCommand(std::move(connection), TextOrEmpty(text), data, dataLength);
        return DistributeHttpRequest(*GetVirtualTWAINClient(), std::move(connection), TextOrEmpty(text),
                                     TextOrEmpty(httpContent));
    });
}

void CloseWebSocket(uint32_t socket) {
    Guarded("unhandled", [&] { GetVirtualTWAINClient()->CloseClientsOfSocket(socket); });
}

uint8_t DoAction(int32_t action, const char* path, const char* text, uint32_t /*number*/) {
    return Guarded("unhandled", [&] { return RunAction(action, path, text); });
}

uint32_t GetAlias(char* buffer) {
    return CopyOut(kOwnModuleAlias, buffer);
}

uint32_t GetVersionDesc(char* buffer) {
    return CopyOut(GetVersionedModuleName(), buffer);
}

uint32_t GetPorts(uint8_t secure, uint32_t* port) {
    if (port) *port = secure ? kSecurePort : kPlainPort;
    return 1;
}

uint32_t GetWaitTimeout() {
    return HostActivity::IsRecent() ? kBusyWaitTimeout : kQuietWaitTimeout;
}

int32_t GetImage(const char* url, HostImageRecord* record, uint32_t* type) {
    if (!url || !record || !type) return 0;
    return Guarded("unhandled", [&] { return GetImageByUrl(*GetVirtualTWAINClient(), url, *record, *type); });
}

int32_t SetImage(const char* clientId, const uint8_t* data, uint32_t size) {
    if (!clientId || !data) return 0;
    return Guarded("unhandled", [&] { return GetVirtualTWAINClient()->SetImageForClient(clientId, {data, size}); });
}

int32_t Reserved(const char* /*url*/, const char* /*text*/, uint64_t /*value*/) {
    return 0;
}

int32_t StartWorkerInNewProcess(int32_t argumentCount, char** arguments) {
    const auto run = [&]() -> std::optional<int32_t> {
        SetWorkerProcess(true);
        InitServiceEnvironment();
        return RunWorkerProcess(argumentCount, arguments);
    };
    return Guarded("unhandled", run).value_or(EXIT_FAILURE);
}
