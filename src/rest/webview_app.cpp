#include "rest/webview_app.h"

#include "foundation/accounts.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/url.h"
#include "service/settings.h"

namespace {

constexpr char kSystemAccountSid[] = "S-1-5-18";

// The options' text is written once more as a JSON string. That escapes every quote, so no value can end the argument.
std::string BuildCommandLine(const std::string& path, const Json::Value& options) {
    return '"' + path + "\" " + SerializeJson(SerializeJson(options));
}

}  // namespace

std::string BuildHomePageUrl(const std::string& serverOrigin, const std::string& url, const Json::Value& pageOptions) {
    const std::string query = "?options=" + UrlEncode(SerializeJson(pageOptions));
    if (url.empty()) return serverOrigin + "/app/site/default/index.html" + query;
    return serverOrigin + "/app/site/launcher.html?redirect=" + UrlEncode(url + query);
}

ServiceIdentity GetServiceIdentity() {
    return {GetWorkMode(), GetProcessUserSidString(::GetCurrentProcessId()) == kSystemAccountSid};
}

std::optional<WebviewApp> WebviewApp::Start(const Json::Value& options, SConnectionOwner client,
                                            ServiceIdentity service) {
    const std::string path = GetWebviewAppPath();
    const SProcessLaunch launch{.application = {},
                                .commandLine = BuildCommandLine(path, options),
                                .creationFlags = CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS,
                                .showWindow = true};

    std::optional<SStartedProcess> process;
    if (service.workMode == WorkMode::SystemService || service.isSystemAccount) {
        process = CreateProcessAsCurrentLogonUser(launch, client);
        LogDebug("CreateProcessAsCurrentLogonUser app return: %u", process ? process->id : 0);
    }
    if (!process && !service.isSystemAccount) {
        process = CreateProcessAsServiceUser(launch);
        if (process) LogDebug("CreateProcess app return: %u", process->id);
    }
    if (process) return WebviewApp(std::move(*process));

    Log(LogLevel::Error, "Create app progress failed. Console %s", path.c_str());
    return std::nullopt;
}

// The exit code is read only once the process has ended: before, it reads STILL_ACTIVE, which is no program's answer.
WebviewApp::End WebviewApp::WaitForExit(const Event& giveUp) const {
    const HANDLE process = m_process.handle.get();
    const HANDLE ends[] = {process, giveUp.get()};
    End end;
    if (::WaitForMultipleObjects(std::size(ends), ends, /*bWaitAll=*/FALSE, INFINITE) != WAIT_OBJECT_0) {
        end.givenUp = true;
        AskToQuit();
        if (::WaitForSingleObject(process, kQuitGraceMs) != WAIT_OBJECT_0) {
            Log(LogLevel::Error, "process %u did not quit", m_process.id);
            return end;
        }
    }

    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process, &exitCode)) end.exitCode = exitCode;
    LogDebug("process %u exit with %d", m_process.id, static_cast<int>(exitCode));
    return end;
}

// A thread takes messages only once it has a queue, which a program that has only just started may not have made yet.
void WebviewApp::AskToQuit() const {
    constexpr uint32_t kQueuePollMs = 50;
    const DWORD thread = ::GetThreadId(m_process.mainThread.get());
    const uint64_t deadline = ::GetTickCount64() + kQuitGraceMs;
    while (!::PostThreadMessageW(thread, WM_QUIT, 0, 0) && ::GetTickCount64() < deadline) {
        if (::WaitForSingleObject(m_process.handle.get(), kQueuePollMs) != WAIT_TIMEOUT) return;
    }
}
