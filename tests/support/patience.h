#pragma once

#include <cstdint>

// For what must happen, however slow the machine: only a test that fails waits this long.
inline constexpr uint32_t kPatienceMs = 120'000;
