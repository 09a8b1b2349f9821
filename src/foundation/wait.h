// Waits that keep the calling thread's window messages flowing, so that its windows and drivers stay alive.
//
// Window procedures run inside these calls. A WM_QUIT that arrives is posted again for the thread's own loop. A wait
// that the system refuses (a bad handle) ends at once as a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/win32.h"

// Dispatches every message that is queued for the thread.
void PumpMessages();

// True when the object was signalled in time.
bool WaitForObjectPumpingMessages(HANDLE object, uint32_t timeoutMs = INFINITE);
// The same, but messages with a higher number than `lastMessage` stay queued for the thread's own loop.
bool WaitForObjectPumpingMessagesUpTo(UINT lastMessage, HANDLE object, uint32_t timeoutMs = INFINITE);
// The index of the first signalled object. Without objects (63 at most) it pumps for the whole time.
std::optional<size_t> WaitForAnyPumpingMessages(std::span<const HANDLE> objects, uint32_t timeoutMs = INFINITE);
// True when every object (any number) was signalled in time. They are awaited one after another.
bool WaitForAllPumpingMessages(std::span<const HANDLE> objects, uint32_t timeoutMs = INFINITE);
