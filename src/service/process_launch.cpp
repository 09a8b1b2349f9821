#include "service/process_launch.h"

#include <userenv.h>
#include <wtsapi32.h>

#include <cstddef>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/secrets.h"
#include "foundation/text_encoding.h"

namespace {

using UniqueEnvironmentBlock = UniqueResource<void*, ::DestroyEnvironmentBlock>;

bool SetKillOnClose(HANDLE job, bool kills) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = kills ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

// A process whose creator ends while it is being made can be left suspended for ever, before any code of its own has
// run. One that is started in no job of its caller's is made in a job of its own that ends it with this process, until
// the start has returned: from then on it runs, and lives as it would without the job, so that a worker still finishes
// its work when the service ends. Nothing when no such job can be had; the process is then started without.
UniqueHandle MakeCreationJob() {
    UniqueHandle job = CreateKillOnCloseJob();
    if (!job) LogDebug("a process is started without a job for its creation (error %lu)", ::GetLastError());
    return job;
}

// Without a token, the program runs as this process's user and with its environment.
std::optional<SStartedProcess> StartProcess(const SProcessLaunch& launch, HANDLE token, void* environment) {
    wchar_t desktop[] = L"Winsta0\\Default";
    STARTUPINFOEXW startupEx{
        .StartupInfo = {.cb = sizeof(STARTUPINFOW), .lpDesktop = desktop, .dwFlags = STARTF_USESHOWWINDOW}};
    STARTUPINFOW& startup = startupEx.StartupInfo;
    startup.wShowWindow = launch.showWindow ? SW_SHOW : SW_HIDE;
    DWORD flags = launch.creationFlags | CREATE_UNICODE_ENVIRONMENT;

    // In the job from its creation: one joined afterwards would leave a gap in which the process is outside it.
    std::vector<std::byte> attributeBytes;
    UniqueHandle creationJob = launch.job ? UniqueHandle() : MakeCreationJob();
    HANDLE job = launch.job ? launch.job : creationJob.get();
    const ScopeExit deleteAttributes([&] {
        if (startupEx.lpAttributeList) ::DeleteProcThreadAttributeList(startupEx.lpAttributeList);
    });
    if (job) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeBytes.resize(size);
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::nullopt;
        startupEx.lpAttributeList = list;
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job, nullptr, nullptr)) {
            return std::nullopt;
        }
        startup.cb = sizeof startupEx;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    const std::wstring applicationPath = ToWidePath(launch.application);
    const wchar_t* const application = launch.application.empty() ? nullptr : applicationPath.c_str();
    std::wstring commandLine = Utf8ToWString(launch.commandLine);

    PROCESS_INFORMATION process{};
    const bool started = token ? ::CreateProcessAsUserW(token, application, commandLine.data(), nullptr, nullptr, FALSE,
                                                        flags, environment, nullptr, &startup, &process)
                               : ::CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, flags,
                                                  nullptr, nullptr, &startup, &process);
    if (!started) return std::nullopt;
    if (creationJob && !SetKillOnClose(creationJob.get(), false)) {
        // Closed now, the job would end the process at once: kept, it ends it with the service, as the settlers' does.
        LogDebug("the job of a process's creation keeps ending it with the service (error %lu)", ::GetLastError());
        static_cast<void>(creationJob.release());
    }
    return SStartedProcess{UniqueHandle(process.hProcess), process.dwProcessId, UniqueHandle(process.hThread)};
}

}  // namespace

UniqueHandle CreateKillOnCloseJob() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (job && !SetKillOnClose(job.get(), true)) job.reset();
    return job;
}

UniqueHandle GetSessionUserToken(uint32_t sessionId) {
    UniqueHandle logonToken;
    UniqueHandle token;
    if (!::WTSQueryUserToken(sessionId, logonToken.put()) ||
        !::DuplicateTokenEx(logonToken.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                            token.put())) {
        return {};
    }
    if (!::SetTokenInformation(token.get(), TokenSessionId, &sessionId, sizeof sessionId)) {
        LogDebug("SetTokenInformation failed(%lu).", ::GetLastError());
        return {};
    }
    return token;
}

UniqueHandle GetClientProcessToken(uint32_t processId) {
    constexpr DWORD kRights = TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES;

    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    LogDebug("Client process id=%u, query return=%lx(%lu)", processId, HandleToULong(process.get()), ::GetLastError());
    if (!process) return {};

    UniqueHandle token;
    ::OpenProcessToken(process.get(), kRights, token.put());
    LogDebug("OpenProcessToken token:%lx(%lu)", HandleToULong(token.get()), ::GetLastError());
    return token;
}

std::optional<SStartedProcess> CreateProcessAsCurrentLogonUser(const SProcessLaunch& launch, SConnectionOwner client,
                                                               const SUserTokenSources& tokens) {
    // Nobody is logged on in session 0, where services run.
    UniqueHandle token;
    if (client.sessionId != 0) token = tokens.ofSession(client.sessionId);
    if (!token && client.processId != 0) token = tokens.ofProcess(client.processId);
    if (!token) return std::nullopt;

    UniqueEnvironmentBlock environment;
    if (!::CreateEnvironmentBlock(environment.put(), token.get(), FALSE)) {
        LogDebug("CreateEnvironmentBlock failed(%lu).", ::GetLastError());
        return std::nullopt;
    }
    auto process = StartProcess(launch, token.get(), environment.get());
    LogDebug("Create process return %d(%lu). %s %s", process.has_value(), ::GetLastError(), launch.application.c_str(),
             TextForLog(launch.commandLine).c_str());
    return process;
}

std::optional<SStartedProcess> CreateProcessAsServiceUser(const SProcessLaunch& launch) {
    return StartProcess(launch, nullptr, nullptr);
}
