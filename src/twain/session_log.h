// What the session's trace lines share.
#pragma once

#include <cstdint>

// The process's log level as pages set it and requests carry it to the worker: 0 to kMaxSessionLogLevel. Any level
// but 0 turns tracing on.
inline constexpr uint32_t kMaxSessionLogLevel = 30;
uint32_t SessionLogLevel();
void SetSessionLogLevel(uint32_t level);

// Every window message is offered to the source, so tracing those takes a bit of its own.
bool IsEventTraceOn();

// A handle for "%x".
inline unsigned HandleBits(const void* handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}
