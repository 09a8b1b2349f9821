// Knows whether the machine is between going to sleep and having woken up. The system says so only to top-level
// windows, so it keeps a hidden one on a thread of its own. Without that window it never reports sleep.
#pragma once

#include <atomic>
#include <thread>

#include "foundation/handles.h"

class CSleepNotifyWrapper {
public:
    CSleepNotifyWrapper();
    ~CSleepNotifyWrapper();

    bool IsSleeping() const { return m_bSleeping; }

private:
    static LRESULT CALLBACK PowerNotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void PowerNotifyWindowThread();

    std::atomic<bool> m_bSleeping = false;
    const Event m_stop;
    std::thread m_thread;
};
