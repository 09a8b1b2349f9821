#include "worker/server/worker_process.h"

#include <objbase.h>

#include <charconv>

#include "foundation/atomic_file.h"
#include "foundation/log.h"
#include "foundation/published.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/this_module.h"
#include "service/settings.h"
#include "worker/link/worker_names.h"
#include "worker/server/exit_watchdog.h"
#include "worker/server/twain_server.h"

namespace {

enum Argument : size_t { kPipeName = 1, kLogLevel, kLinkName, kWorkMode, kRequiredArguments };

constexpr WORD kExitCommand = 105;

// Without unloading anything: a driver that hangs would hang in its DllMain too.
void EndProcessNow() {
    LogTrace("CTwainServer(non-scan): TerminateProcess");
    FlushLog();
    ::TerminateProcess(::GetCurrentProcess(), 0);
}

// The system's crash dialog would keep the pipe open, and the page waiting, until somebody closed it.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* crash) {
    ::TerminateProcess(::GetCurrentProcess(), crash->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

int32_t ProcessLogLevel(const std::string& argument) {
    constexpr uint32_t kTracingLogLevel = 14;
    const int32_t level = std::atoi(argument.c_str());
    return level != 0 ? level : GetLogLevel() >= kTracingLogLevel;
}

LRESULT CALLBACK WorkerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* server = reinterpret_cast<CTwainServer*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WorkerMessage::kProcessRequests:
        if (server) server->ProcessRequests();
        return 0;
    case WindowMessage::kNotice:
        if (server) server->OnDeviceNotify(wParam, lParam);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kExitCommand) ::DestroyWindow(window);
        return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    case WindowMessage::kWake:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

UniqueWindow CreateWorkerWindow(const std::wstring& className) {
    const WNDCLASSEXW windowClass = {.cbSize = sizeof windowClass,
                                     .style = CS_HREDRAW | CS_VREDRAW,
                                     .lpfnWndProc = WorkerWndProc,
                                     .hInstance = GetThisModule(),
                                     .hIcon = ::LoadIcon(nullptr, IDI_APPLICATION),
                                     .hCursor = ::LoadCursor(nullptr, IDC_ARROW),
                                     .hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                     .lpszClassName = className.c_str()};
    ::RegisterClassExW(&windowClass);

    const HWND foreground = ::GetForegroundWindow();
    UniqueWindow window(::CreateWindowExW(WS_EX_OVERLAPPEDWINDOW, className.c_str(), className.c_str(),
                                          WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                                          GetThisModule(), nullptr));
    // The process was started hidden, which applies to the first window shown: let that not be a driver's dialog.
    if (window) ::ShowWindow(window.get(), SW_HIDE);
    if (foreground) ::SetForegroundWindow(foreground);
    return window;
}

// What a dead worker left in the folders that it named: the service hands them over, for this process is one of the
// user whose files they are.
int SettleLeftovers(std::span<const std::string> arguments) {
    uint32_t processId = 0;
    const std::string_view id = arguments.empty() ? std::string_view() : arguments.front();
    if (std::from_chars(id.data(), id.data() + id.size(), processId).ec != std::errc() || processId == 0) {
        return EXIT_FAILURE;
    }
    for (const std::string& folder : arguments.subspan(1)) {
        RemoveTemporaryFilesOf(processId, folder);
    }
    return 0;
}

void RunMessageLoop(CTwainServer& server) {
    MSG message;
    while (!server.GetIfNeedExitProcess() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (server.FilterMessage(message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void Serve(HWND window, std::span<const std::string> arguments, const ServerFactory& makeServer) {
    const CExitWatchdog watchdog(kExitGraceMs, EndProcessNow);
    std::unique_ptr<CTwainServer> made = makeServer({.window = window,
                                                     .pipeName = arguments[kPipeName],
                                                     .linkName = arguments[kLinkName],
                                                     .onStopping = [&watchdog] { watchdog.Arm(); }});
    const int32_t logLevel = ProcessLogLevel(arguments[kLogLevel]);
    SetVerboseLoggingFlag(logLevel != 0);
    made->SetLogLevel(logLevel);

    const Published<CTwainServer> server(std::move(made));
    {
        // The window's messages reach the server only on this thread, in the loop.
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&*server));
        const ScopeExit unlist([window] { ::SetWindowLongPtrW(window, GWLP_USERDATA, 0); });
        RunMessageLoop(*server);
    }

    // The loop was ended by force, and threads still use the server.
    if (server->IsOperatingOnImages()) EndProcessNow();
}

}  // namespace

int RunWorkerProcess(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + std::max(argc, 0));
    return RunWorkerProcess(arguments,
                            [](SWorkerSetup setup) { return std::make_unique<CTwainServer>(std::move(setup)); });
}

int RunWorkerProcess(std::span<const std::string> arguments, const ServerFactory& makeServer) {
    if (!arguments.empty() && arguments.front() == kSettleArgument) return SettleLeftovers(arguments.subspan(1));
    if (arguments.size() < kRequiredArguments) return 0;
    SetWorkerProcess(true);
    ::SetUnhandledExceptionFilter(EndOnCrash);

    const HRESULT com = ::CoInitialize(nullptr);
    const std::wstring className =
        Utf8ToWString(FormatString("Halvorine_NonScan_%s_%lu", kWorkerVersion, ::GetCurrentProcessId()));
    const ScopeExit leave([&] {
        ::UnregisterClassW(className.c_str(), GetThisModule());
        if (SUCCEEDED(com)) ::CoUninitialize();
        FlushLog();
    });

    if (const UniqueWindow window = CreateWorkerWindow(className)) Serve(window.get(), arguments, makeServer);
    return 0;
}
