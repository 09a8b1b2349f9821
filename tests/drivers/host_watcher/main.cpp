// host-watcher HOME: follows the host that runs in the folder HOME, and every process that it starts, until the
// standard input ends. It cancels their dialogs, so that no request waits for a user. It prints
//
//     watching             once it does
//     ended NAME CODE      for a process whose exit code is not 0
//     handles COUNT        of the host, for each line of input
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

namespace {

constexpr DWORD kLookForDialogsMs = 50;

std::string ProgramOf(HANDLE process) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameExW(process, nullptr, path, MAX_PATH);
    return WStringToUtf8(path);
}

UniqueHandle OpenHost(const std::string& home) {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL found = ::Process32FirstW(snapshot.get(), &entry); found;
         found = ::Process32NextW(snapshot.get(), &entry)) {
        if (std::wstring_view(entry.szExeFile) != L"corvantis-host.exe") continue;
        UniqueHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
        if (process && IsInsideFolder(ProgramOf(process.get()), home)) return process;
    }
    return {};
}

// Wine's GetProcessHandleCount always says 0.
ptrdiff_t CountHandles(DWORD processId) {
    std::vector<uint8_t> buffer(1 << 20);
    while (::NtQuerySystemInformation(SystemHandleInformation, buffer.data(), buffer.size(), nullptr) != 0) {
        buffer.resize(2 * buffer.size());
    }
    const auto* list = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    return std::ranges::count(std::span(list->Handle, list->Count), processId, &SYSTEM_HANDLE_ENTRY::OwnerPid);
}

class Watcher {
public:
    bool Adopt(HANDLE host) {
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{.CompletionPort = m_port.get()};
        return ::SetInformationJobObject(m_job.get(), JobObjectAssociateCompletionPortInformation, &port,
                                         sizeof port) &&
               ::AssignProcessToJobObject(m_job.get(), host);
    }

    // Until it is stopped and has heard of everything that happened before.
    void Run(const std::stop_token& stop) {
        for (;;) {
            const bool stopping = stop.stop_requested();
            while (TakeNotice(stopping ? 0 : kLookForDialogsMs)) {
            }
            if (stopping) return;
            ::EnumWindows(CancelDialog, reinterpret_cast<LPARAM>(this));
        }
    }

private:
    struct Process {
        UniqueHandle handle;
        std::string name;
    };

    bool TakeNotice(DWORD timeoutMs) {
        DWORD notice = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* value = nullptr;
        if (!::GetQueuedCompletionStatus(m_port.get(), &notice, &key, &value, timeoutMs)) return false;

        const DWORD processId = PtrToUlong(value);
        if (notice == JOB_OBJECT_MSG_NEW_PROCESS) OnStarted(processId);
        if (notice == JOB_OBJECT_MSG_EXIT_PROCESS || notice == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) OnEnded(processId);
        return true;
    }

    void OnStarted(DWORD processId) {
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
        wchar_t path[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        ::QueryFullProcessImageNameW(process.get(), 0, path, &length);
        const std::string program = WStringToUtf8(path);
        m_processes[processId] = {std::move(process), program.substr(program.rfind('\\') + 1)};
    }

    void OnEnded(DWORD processId) {
        const auto entry = m_processes.extract(processId);
        DWORD code = 0;
        if (!entry || !::GetExitCodeProcess(entry.mapped().handle.get(), &code) || code == 0) return;
        std::printf("ended %s %08lX\n", entry.mapped().name.c_str(), code);
    }

    static BOOL CALLBACK CancelDialog(HWND window, LPARAM watcher) {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        if (reinterpret_cast<const Watcher*>(watcher)->m_processes.contains(processId) && ::IsWindowVisible(window) &&
            ::GetClassWord(window, GCW_ATOM) == LOWORD(WC_DIALOG)) {
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    }

    const UniqueHandle m_job{::CreateJobObjectW(nullptr, nullptr)};
    const UniqueHandle m_port{::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)};
    std::map<DWORD, Process> m_processes;
};

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) {
    if (argumentCount != 2) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const UniqueHandle host = OpenHost(WStringToUtf8(arguments[1]));
    Watcher watcher;
    if (!host || !watcher.Adopt(host.get())) return 1;

    const std::jthread watching([&watcher](std::stop_token stop) { watcher.Run(stop); });
    std::puts("watching");
    for (std::string line; std::getline(std::cin, line);) {
        std::printf("handles %td\n", CountHandles(::GetProcessId(host.get())));
    }
    return 0;
}
