// The worker has no window to show, but its dialogs and those of drivers must appear before the browser that asked for
// them. This takes the foreground for such work and gives it back. Meanwhile its thread keeps the dialogs in front, or
// takes their picture for a remote page; it also looks after a driver that may hang. Otherwise the thread sleeps.
//
// Any thread may call.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/handles.h"
#include "worker/server/scanner_ui_capture.h"

class CWindowWatch {
public:
    struct Handlers {
        std::function<bool()> checkDriver;  // on the watch thread; true to be called again
        CScannerUICapture::Sender sendCapture;
    };

    // Holds the front while it lives, unless the TransferOption bits say otherwise. Holds may overlap.
    class Front {
    public:
        Front(CWindowWatch& watch, uint32_t transferOptions);
        Front(const Front&) = delete;
        Front& operator=(const Front&) = delete;
        ~Front();

    private:
        CWindowWatch* m_watch = nullptr;
    };

    CWindowWatch(HWND window, Handlers handlers);
    ~CWindowWatch() { Stop(); }

    void Start();
    // Pumps messages, as the thread may be waiting for a window of the caller's.
    void Stop();

    // Whether dialogs that fall behind are brought forward again. A remote page turns it off and on.
    void SetFrontWatch(bool on) { m_frontWatch = on; }
    // Has checkDriver called, until it answers false.
    void WatchDriver();

private:
    void TakeFront(bool capture);
    void ReleaseFront();
    void CheckWindowVisibleThread();
    uint32_t LookAfterWindows();
    void KeepWindowsInFront() const;

    const HWND m_window;
    const std::function<bool()> m_checkDriver;
    CScannerUICapture m_capture;
    std::atomic<bool> m_frontWatch = false;
    std::atomic<bool> m_watchDriver = false;

    std::mutex m_lock;  // guards the next two; never held across a call to a window
    int m_depth = 0;
    HWND m_previousForeground = nullptr;

    std::atomic<bool> m_stop = false;
    const Event m_changed;
    const Event m_ended{Event::Kind::ManualReset};
    std::thread m_thread;
};
