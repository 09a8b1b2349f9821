#include "service/process_launch.h"

#include <userenv.h>
#include <wtsapi32.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/secrets.h"
#include "foundation/text_encoding.h"

namespace {

using UniqueEnvironmentBlock = UniqueResource<void*, ::DestroyEnvironmentBlock>;

// Without a token, the program runs as this process's user and with its environment.
std::optional<SStartedProcess> StartProcess(const SProcessLaunch& launch, HANDLE token, void* environment) {
    wchar_t desktop[] = L"Winsta0\\Default";
    STARTUPINFOW startup{.cb = sizeof startup, .lpDesktop = desktop, .dwFlags = STARTF_USESHOWWINDOW};
    startup.wShowWindow = launch.showWindow ? SW_SHOW : SW_HIDE;

    const std::wstring applicationPath = ToWidePath(launch.application);
    const wchar_t* const application = launch.application.empty() ? nullptr : applicationPath.c_str();
    std::wstring commandLine = Utf8ToWString(launch.commandLine);
    const DWORD flags = launch.creationFlags | CREATE_UNICODE_ENVIRONMENT;

    PROCESS_INFORMATION process{};
    const bool started = token ? ::CreateProcessAsUserW(token, application, commandLine.data(), nullptr, nullptr, FALSE,
                                                        flags, environment, nullptr, &startup, &process)
                               : ::CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, flags,
                                                  nullptr, nullptr, &startup, &process);
    if (!started) return std::nullopt;
    return SStartedProcess{UniqueHandle(process.hProcess), process.dwProcessId, UniqueHandle(process.hThread)};
}

}  // namespace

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
