#include "worker/link/client_proxy.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "addons/module_shelf.h"
#include "foundation/clock.h"
#include "foundation/digest.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/process_launch.h"
#include "service/settings.h"
#include "worker/link/worker_connection.h"
#include "worker/link/worker_names.h"

namespace {

struct StartPlan {
    int attempts;
    uint32_t waitMs;
};
constexpr StartPlan kSystemModeStart = {1, 20'000};
constexpr StartPlan kUserModeStart = {4, 10'000};

// A scanner serves one process at a time, so the worker before gets this long to close it.
constexpr uint32_t kHandOverMs = 3'000;

std::string WorkerCommandLine(const std::string& pipeName, const std::string& eventName) {
    constexpr size_t kMaxLength = 779;
    return FormatString(R"("-scan" "%s" "%d" "%s" "%d" "%s")", pipeName.c_str(), VerboseLoggingFlag(),
                        eventName.c_str(), ToInt(GetWorkMode()), GetWorkerArgumentText().c_str())
        .substr(0, kMaxLength);
}

// Whose rights a worker was started with. A settler of what it left gets the same: never more.
enum class Rights { User, Service };

std::optional<SStartedProcess> StartWith(Rights rights, const SProcessLaunch& launch, SConnectionOwner client) {
    if (rights == Rights::User) return CreateProcessAsCurrentLogonUser(launch, client);
    auto process = CreateProcessAsServiceUser(launch);
    // Wine without its preloader fails one start in some thousands like this, before the program has run: Linux has
    // put the heap, at random, where Windows keeps its shared user data. The next process gets another place.
    if (!process && ::GetLastError() == ERROR_INTERNAL_ERROR) process = CreateProcessAsServiceUser(launch);
    return process;
}

std::optional<SStartedProcess> StartWorkerProcess(const SProcessLaunch& launch, SConnectionOwner client,
                                                  Rights& rights) {
    if (GetWorkMode() == WorkMode::SystemService) {
        rights = Rights::User;
        auto process = StartWith(rights, launch, client);
        LogDebug("CreateProcessAsCurrentLogonUser return: %u", process ? process->id : 0);
        if (process) return process;
    }
    rights = Rights::Service;
    auto process = StartWith(rights, launch, client);
    if (process) {
        LogDebug("CreateProcess return: %u", process->id);
    } else {
        Log(LogLevel::Error, "Create TWAIN progress failed. Console %s", launch.application.c_str());
    }
    return process;
}

// As a command-line word that the C library reads back as it was: backslashes before the closing quote are doubled.
// Nothing for a folder that no worker names, which could be several words.
std::optional<std::string> FolderArgument(const std::string& folder) {
    const bool plain = std::ranges::none_of(folder, [](char c) { return c == '"' || (c >= 0 && c < ' '); });
    if (!plain || !IsAbsolutePath(folder) || !(folder.ends_with('\\') || folder.ends_with('/'))) return std::nullopt;
    const size_t backslashes = folder.size() - 1 - folder.find_last_not_of('\\');
    return '"' + folder + std::string(backslashes, '\\') + '"';
}

// The settlers end with the service, however it ends. A service that ended while it started one would have left it
// suspended for ever, before any code of its own has run.
HANDLE SettlersJob() {
    // Never closed before the process ends, which closes it and so ends every settler that is still running.
    static Immortal<UniqueHandle> job([] {
        UniqueHandle made = CreateKillOnCloseJob();
        if (!made) Log(LogLevel::Error, "settlers are started without a job (error %lu)", ::GetLastError());
        return made;
    }());
    return job->get();
}

// Each folder is the dead worker's word, so the work is done by its own program with its own rights. The folders go in
// as few programs as their command lines allow, which end within the time. What is left unsettled is settled when its
// file is next opened.
void SettleLeftovers(const std::string& executable, Rights rights, SConnectionOwner client, uint32_t processId,
                     const std::set<std::string>& folders, uint32_t waitMs) {
    constexpr size_t kMaxCommandLine = 32'000;
    const std::string start = FormatString(R"("%s" "%lu")", kSettleArgument, static_cast<unsigned long>(processId));
    std::vector<std::string> commandLines;
    for (const std::string& folder : folders) {
        const std::optional<std::string> argument = FolderArgument(folder);
        if (!argument || start.size() + 1 + argument->size() > kMaxCommandLine) continue;
        if (commandLines.empty() || commandLines.back().size() + 1 + argument->size() > kMaxCommandLine) {
            commandLines.push_back(start);
        }
        commandLines.back().append(" ").append(*argument);
    }
    const Deadline deadline(waitMs);
    for (const std::string& commandLine : commandLines) {
        const SProcessLaunch launch = {.application = executable,
                                       .commandLine = commandLine,
                                       .creationFlags = CREATE_NO_WINDOW,
                                       .job = SettlersJob()};
        const auto settler = StartWith(rights, launch, client);
        if (!settler) {
            Log(LogLevel::Error, "cannot start a settler for worker %lu", static_cast<unsigned long>(processId));
            return;
        }
        // One that has not finished by then is stuck, on a file or on the system: it ends, and leaves the rest.
        if (::WaitForSingleObject(settler->handle.get(), deadline.RemainingMs()) != WAIT_OBJECT_0) {
            Log(LogLevel::Error, "the settler for worker %lu has not finished in time, and is ended",
                static_cast<unsigned long>(processId));
            ::TerminateProcess(settler->handle.get(), ERROR_TIMEOUT);
        }
    }
}

// File workers that were told to exit and may still finish what they were doing, with the modules that it needs.
// A package waits for them.
class RetiredFileWorkers {
public:
    void Add(std::shared_ptr<CWorkerConnection> worker) {
        const std::scoped_lock lock(m_lock);
        std::erase_if(m_workers, HasEnded);
        m_workers.push_back(std::move(worker));
    }

private:
    static bool HasEnded(const std::shared_ptr<CWorkerConnection>& worker) {
        return ::WaitForSingleObject(worker->Process(), 0) == WAIT_OBJECT_0;
    }

    // True once every one has ended.
    bool WaitForThem() {
        std::unique_lock lock(m_lock);
        const std::vector<std::shared_ptr<CWorkerConnection>> workers = m_workers;
        lock.unlock();
        const Deadline deadline(kExitGraceMs);
        bool allEnded = true;
        for (const auto& worker : workers) {
            allEnded &= ::WaitForSingleObject(worker->Process(), deadline.RemainingMs()) == WAIT_OBJECT_0;
        }
        lock.lock();
        std::erase_if(m_workers, HasEnded);
        return allEnded;
    }

    std::mutex m_lock;
    std::vector<std::shared_ptr<CWorkerConnection>> m_workers;
    const RemoteShelf m_shelf{[this] { return WaitForThem(); }};
};

RetiredFileWorkers& GetRetiredFileWorkers() {
    static Immortal<RetiredFileWorkers> workers;
    return *workers;
}

}  // namespace

CClientProxy::CClientProxy(WorkerKind kind, Owner owner) : m_kind(kind), m_owner(std::move(owner)) {}

CClientProxy::~CClientProxy() {
    NotifyServerExit("~CClientProxy");
    if (!m_connection) return;
    m_connection->JoinResponseThread();
    if (m_kind == WorkerKind::NonScan) GetRetiredFileWorkers().Add(std::move(m_connection));
}

void CClientProxy::SetClientProcess(SConnectionOwner client) {
    const std::scoped_lock lock(m_stateLock);
    m_client = client;
}

ErrorCode CClientProxy::CreateTwainServerIfNotExist(WorkerStart start) {
    if (IsConnected()) return ErrorCode::Success;
    const std::scoped_lock lock(m_startLock);
    const StartPlan plan = GetServiceMode() == ServiceMode::User ? kUserModeStart : kSystemModeStart;
    const bool wait = start == WorkerStart::AndWait;

    // One may be on its way already.
    if (const auto current = GetConnection(); current && !current->IsExiting()) {
        if (!wait || current->WaitForConnection(plan.waitMs) == ErrorCode::Success) return ErrorCode::Success;
    }

    LogDebug("CreateTwainServerIfNotExist: %u", wait ? plan.waitMs : 0);
    ErrorCode error = ErrorCode::Success;
    // A worker that ended before it connected had been given nothing, and may have been killed: one more is started,
    // beyond the plan, before the program counts as one that cannot run.
    int attempts = plan.attempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        RetireWorker();
        m_owner.beforeStart();
        error = LaunchWorker();
        if (error != ErrorCode::Success || !wait) return error;

        error = GetConnection()->WaitForConnection(plan.waitMs);
        if (error == ErrorCode::Success) return error;
        if (IsDestroyLater()) break;
        if (error != ErrorCode::Timeout && attempts == plan.attempts) ++attempts;
    }
    NotifyServerExit("CreateTwainServerIfNotExist");
    return error;
}

void CClientProxy::RetireWorker() {
    const auto previous = GetConnection();
    if (!previous) return;
    previous->NotifyServerExit("TwainServerResponseThread1");
    previous->JoinResponseThread();
    if (m_kind == WorkerKind::Scan) {
        ::WaitForSingleObject(previous->Process(), kHandOverMs);
    } else {
        GetRetiredFileWorkers().Add(previous);
    }
}

ErrorCode CClientProxy::LaunchWorker() {
    // Whoever could guess the pipe's name could take it first, and keep every worker from starting.
    uint64_t secret = 0;
    if (!RandomBytes(MutableBytesOf(secret))) return ErrorCode::GeneralFailure;
    const DWORD processId = ::GetCurrentProcessId();
    std::string pipeName = FormatString(R"(\\.\pipe\zt_%s_%lu_%llu)", kWorkerVersion, processId, secret);
    std::string eventName = FormatString("ss%lu_%d_%lu", ::GetTickCount(), NextPacketSequence(), processId);

    std::unique_lock lock(m_stateLock);
    const SConnectionOwner client = m_client;
    lock.unlock();

    const SProcessLaunch launch = {.application = m_owner.executable(),
                                   .commandLine = WorkerCommandLine(pipeName, eventName),
                                   .creationFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS};
    Rights rights = Rights::User;
    auto process = StartWorkerProcess(launch, client, rights);
    if (!process) return LastSystemErrorCode();

    try {
        auto settle = [executable = launch.application, rights, client](
                          uint32_t processId, const std::set<std::string>& folders, uint32_t waitMs) {
            SettleLeftovers(executable, rights, client, processId, folders, waitMs);
        };
        auto connection = std::make_shared<CWorkerConnection>(std::move(*process), std::move(pipeName),
                                                              std::move(eventName), m_owner.onNotice, m_owner.onDeath,
                                                              std::move(settle), GetWorkerSilenceTimeoutMs());
        lock.lock();
        m_connection.swap(connection);
        return ErrorCode::Success;
    } catch (const std::system_error& failure) {
        LogTrace("CClientProxy::CreateThread last error=%d", failure.code().value());
        return MakeSystemErrorCode(ERROR_MAX_THRDS_REACHED);
    }
}

void CClientProxy::NotifyServerExit(const char* reason, WorkerExit how) {
    const PacketStatus notice = how == WorkerExit::CancelAll ? PacketStatus::CancelAllAndExit : PacketStatus::Exit;
    if (const auto connection = GetConnection()) connection->NotifyServerExit(reason, notice);
}

void CClientProxy::SendKeepAlive() {
    const auto connection = GetConnection();
    if (!connection || !connection->IsConnected()) return;
    connection->Send({.sequence = NextPacketSequence(), .status = PacketStatus::Remove});
}

void CClientProxy::SendQuietly(MemberId task, ByteView payload) {
    const auto connection = GetConnection();
    if (!connection || !connection->IsConnected()) return;
    connection->Send({.task = task, .sequence = NextPacketSequence()}, payload);
}

bool CClientProxy::IsConnected() const {
    const auto connection = GetConnection();
    return connection && connection->IsConnected();
}

bool CClientProxy::IsExiting() const {
    const auto connection = GetConnection();
    return connection && connection->IsExiting();
}

std::shared_ptr<CWorkerConnection> CClientProxy::GetConnection() const {
    const std::scoped_lock lock(m_stateLock);
    return m_connection;
}
