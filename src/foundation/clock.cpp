/*
 * Reads the system clock for dates and the tick count, which setting the clock does not move, for
 * time-outs.
 */
#include "foundation/clock.h"

#include <chrono>

#include "foundation/win32.h"

int64_t UnixTimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Deadline::Deadline(uint32_t timeoutMs) : m_start(::GetTickCount64()), m_timeoutMs(timeoutMs) {}

uint32_t Deadline::RemainingMs() const {
    if (m_timeoutMs == INFINITE) return INFINITE;
    const uint64_t elapsed = ::GetTickCount64() - m_start;
    // With 5000 ms allowed and 1200 gone, 3800 remain; a late call gets 0, not a wrapped
    // difference.
    return elapsed < m_timeoutMs ? static_cast<uint32_t>(m_timeoutMs - elapsed) : 0;
}
