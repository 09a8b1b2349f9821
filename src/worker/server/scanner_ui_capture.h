// Shows a page on another machine the driver's windows, as a JSON text with one PNG picture, whenever they change.
// One thread captures; any may enable and reset.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "foundation/win32.h"

class CScannerUICapture {
public:
    // Called under a lock, so that no picture can follow the empty capture.
    using Sender = std::function<void(const std::string& json)>;

    explicit CScannerUICapture(Sender send) : m_send(std::move(send)) {}

    void Enable();
    // Pictures the windows of this process and of that owner. False while it is not enabled.
    bool Capture(HWND owner);
    // Disables it. If it had captured, the page is told that there is nothing to see any more.
    void Reset();

private:
    const Sender m_send;
    std::mutex m_lock;  // guards the rest
    bool m_enabled = false;
    bool m_captured = false;
    std::string m_lastPicture;
};
