#include "worker/server/window_watch.h"

#include <algorithm>
#include <ranges>

#include "foundation/log.h"
#include "foundation/wait.h"
#include "twain/session_log.h"
#include "twain/twain_base.h"
#include "worker/server/desktop.h"

namespace {

constexpr uint32_t kCapturePeriodMs = 200;
constexpr uint32_t kWatchPeriodMs = 100;

}  // namespace

CWindowWatch::Front::Front(CWindowWatch& watch, uint32_t transferOptions) {
    if (transferOptions & TransferOption::kKeepForeground) {
        LogTrace("CTwainServer::ChangeZOrder keep window %x no change\r\n", HandleBits(::GetForegroundWindow()));
        return;
    }
    m_watch = &watch;
    watch.TakeFront(transferOptions & TransferOption::kRemoteStatus);
}

CWindowWatch::Front::~Front() {
    if (m_watch) m_watch->ReleaseFront();
}

CWindowWatch::CWindowWatch(HWND window, Handlers handlers)
    : m_window(window), m_checkDriver(std::move(handlers.checkDriver)), m_capture(std::move(handlers.sendCapture)) {}

void CWindowWatch::Start() {
    m_thread = std::thread(&CWindowWatch::CheckWindowVisibleThread, this);
}

void CWindowWatch::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_changed.Set();
    WaitForObjectPumpingMessages(m_ended.get());
    m_thread.join();
}

void CWindowWatch::WatchDriver() {
    m_watchDriver = true;
    m_changed.Set();
}

void CWindowWatch::TakeFront(bool capture) {
    const HWND foreground = ::GetForegroundWindow();
    {
        const std::scoped_lock lock(m_lock);
        LogTrace("CTwainServer::SetTopMost %d, ForegroundWindow: p-%x, c-%x,o-%x\r\n", m_depth,
                 HandleBits(m_previousForeground), HandleBits(foreground), HandleBits(m_window));
        if (capture) m_capture.Enable();
        if (m_depth++ > 0) return;
        m_previousForeground = foreground;
        m_frontWatch = true;
    }
    const BOOL taken = ::SetForegroundWindow(m_window);
    LogTrace("CTwainServer::SetForegroundWindow1 %d, %x\r\n", taken, HandleBits(::GetForegroundWindow()));
    m_changed.Set();
}

void CWindowWatch::ReleaseFront() {
    HWND previous = nullptr;
    {
        const std::scoped_lock lock(m_lock);
        LogTrace("CTwainServer::SetNonTopMost %d, %x\r\n", m_depth, HandleBits(m_previousForeground));
        if (--m_depth > 0) return;
        previous = std::exchange(m_previousForeground, nullptr);
        m_frontWatch = false;
        m_capture.Reset();
    }
    const BOOL givenBack = previous && ::SetForegroundWindow(previous);
    LogTrace("CTwainServer::SetForegroundWindow2 %d, %x\r\n", givenBack, HandleBits(previous));
}

void CWindowWatch::CheckWindowVisibleThread() {
    while (!m_stop) {
        // Taken before the check, so that a request made during it is not lost.
        const bool driverAgain = m_watchDriver.exchange(false) && m_checkDriver();
        if (driverAgain) m_watchDriver = true;
        const uint32_t periodMs = LookAfterWindows();
        m_changed.Wait(driverAgain ? std::min(periodMs, kWatchPeriodMs) : periodMs);
    }
    LogTrace("CheckWindowVisibleThread exit");
    m_ended.Set();
}

// Gives the time until the next look.
uint32_t CWindowWatch::LookAfterWindows() {
    if (const std::scoped_lock lock(m_lock); m_depth == 0) return INFINITE;
    if (m_capture.Capture(m_window)) return kCapturePeriodMs;
    if (m_frontWatch) KeepWindowsInFront();
    return kWatchPeriodMs;
}

void CWindowWatch::KeepWindowsInFront() const {
    const std::vector<HWND> windows = CollectScannerWindows(::GetCurrentProcessId(), m_window);
    if (windows.empty() || std::ranges::find(windows, ::GetForegroundWindow()) != windows.end()) return;
    for (const HWND window : windows | std::views::drop(1) | std::views::reverse)
        RaiseWindow(window);
    ForceForegroundWindow(windows.front());
}
