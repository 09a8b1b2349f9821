/*
 * Runs a message loop on a thread that lives as long as the object, and turns the suspend and
 * resume broadcasts its window receives into one atomic flag. The destructor sets an event that
 * ends the loop, then joins.
 */
#include "dispatch/sleep_notify.h"

#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "foundation/this_module.h"
#include "foundation/wait.h"

namespace {

constexpr wchar_t kWindowClass[] = L"halvorine power notification receiver window";

}  // namespace

// The thread uses the flag and the event at once, so m_thread must stay the last member declared:
// both then exist before it starts.
CSleepNotifyWrapper::CSleepNotifyWrapper() : m_thread(&CSleepNotifyWrapper::PowerNotifyWindowThread, this) {}

CSleepNotifyWrapper::~CSleepNotifyWrapper() {
    m_stop.Set();
    m_thread.join();
    LogDebug("CSleepNotifyWrapper exit");
}

LRESULT CALLBACK CSleepNotifyWrapper::PowerNotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POWERBROADCAST && (wParam == PBT_APMSUSPEND || wParam == PBT_APMRESUMEAUTOMATIC)) {
        auto* self = reinterpret_cast<CSleepNotifyWrapper*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // Null for messages that arrive while CreateWindowExW is still running, before the pointer
        // is stored.
        if (self) self->m_bSleeping = wParam == PBT_APMSUSPEND;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void CSleepNotifyWrapper::PowerNotifyWindowThread() {
    LogDebug("win power receiver enter");
    const WNDCLASSW windowClass{
        .lpfnWndProc = &PowerNotifyWndProc, .hInstance = GetThisModule(), .lpszClassName = kWindowClass};
    if (!::RegisterClassW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        LogDebug("Failed to register window %lu", ::GetLastError());
        return;
    }
    // Declared before the window, so that it runs after the window is destroyed: a class that
    // still has a window cannot be unregistered.
    const ScopeExit unregister([] { ::UnregisterClassW(kWindowClass, GetThisModule()); });

    const UniqueWindow window(::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY,
                                                kWindowClass, kWindowClass, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                                GetThisModule(), nullptr));
    if (!window) {
        LogDebug("Failed to create window %lu", ::GetLastError());
        return;
    }
    ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    WaitForObjectPumpingMessages(m_stop.get());
    LogDebug("win power receiver exit");
}
