// Sees to it that a worker that has been told to stop does end, even with its window thread stuck in a driver.
#pragma once

#include <functional>
#include <thread>

#include "foundation/handles.h"

class CExitWatchdog {
public:
    // `onExpiry` runs on the watchdog's thread, when the object still lives `graceMs` after it was armed.
    CExitWatchdog(uint32_t graceMs, std::function<void()> onExpiry)
        : m_thread([this, graceMs, onExpiry = std::move(onExpiry)] {
              m_armed.Wait();
              if (!m_dismissed.Wait(graceMs)) onExpiry();
          }) {}

    ~CExitWatchdog() {
        m_dismissed.Set();
        m_armed.Set();
        m_thread.join();
    }

    // From any thread.
    void Arm() const { m_armed.Set(); }

private:
    const Event m_armed{Event::Kind::ManualReset};
    const Event m_dismissed{Event::Kind::ManualReset};
    std::thread m_thread;
};
