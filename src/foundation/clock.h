// The time of day, and time-outs that span several waits.
#pragma once

#include <cstdint>

// Milliseconds since 1970-01-01 UTC.
int64_t UnixTimeMs();

inline int64_t UnixTimeSeconds() {
    return UnixTimeMs() / 1000;
}

// A point in time, on a clock that is never set. A time-out of 0xFFFFFFFF never expires.
class Deadline {
public:
    explicit Deadline(uint32_t timeoutMs);

    // The time-out for the next wait.
    uint32_t RemainingMs() const;
    bool Expired() const { return RemainingMs() == 0; }

private:
    uint64_t m_start;
    uint32_t m_timeoutMs;
};
