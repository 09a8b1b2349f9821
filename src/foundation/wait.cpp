#include "foundation/wait.h"

#include <algorithm>

#include "foundation/clock.h"

namespace {

// Holds a WM_QUIT back while it lives: posted again at once, it would end every wait for messages without delay.
class MessagePump {
public:
    MessagePump() = default;
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    ~MessagePump() {
        if (m_exitCode) ::PostQuitMessage(*m_exitCode);
    }

    // False when no message was queued. A `lastMessage` of 0 takes any.
    bool DispatchOne(UINT lastMessage = 0) {
        MSG message;
        if (!::PeekMessageW(&message, nullptr, 0, lastMessage, PM_REMOVE)) return false;
        if (message.message == WM_QUIT) {
            m_exitCode = static_cast<int>(message.wParam);
        } else {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return true;
    }

private:
    std::optional<int> m_exitCode;
};

}  // namespace

void PumpMessages() {
    MessagePump pump;
    while (pump.DispatchOne()) {
    }
}

bool WaitForObjectPumpingMessages(HANDLE object, uint32_t timeoutMs) {
    return WaitForAnyPumpingMessages({&object, 1}, timeoutMs).has_value();
}

bool WaitForObjectPumpingMessagesUpTo(UINT lastMessage, HANDLE object, uint32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    MessagePump pump;
    // Once only the messages that must stay are left, nothing but a new one may end the wait.
    for (DWORD flags = MWMO_INPUTAVAILABLE;;) {
        const uint32_t remainingMs = deadline.RemainingMs();
        const DWORD result = ::MsgWaitForMultipleObjectsEx(1, &object, remainingMs, QS_ALLINPUT, flags);
        if (result != WAIT_OBJECT_0 + 1) return result == WAIT_OBJECT_0;
        flags = pump.DispatchOne(lastMessage) ? MWMO_INPUTAVAILABLE : 0;
        if (remainingMs == 0) return false;
    }
}

std::optional<size_t> WaitForAnyPumpingMessages(std::span<const HANDLE> objects, uint32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    const auto count = static_cast<DWORD>(objects.size());
    MessagePump pump;
    for (;;) {
        const uint32_t remainingMs = deadline.RemainingMs();
        const DWORD result =
            ::MsgWaitForMultipleObjectsEx(count, objects.data(), remainingMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result < WAIT_OBJECT_0 + count) return result - WAIT_OBJECT_0;
        if (result != WAIT_OBJECT_0 + count) return std::nullopt;
        // One message at a time, so that a flood of them cannot keep the objects and the deadline from being looked at.
        pump.DispatchOne();
        if (remainingMs == 0) return std::nullopt;
    }
}

bool WaitForAllPumpingMessages(std::span<const HANDLE> objects, uint32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    return std::ranges::all_of(
        objects, [&](HANDLE object) { return WaitForObjectPumpingMessages(object, deadline.RemainingMs()); });
}
