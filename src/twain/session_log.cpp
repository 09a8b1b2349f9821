#include "twain/session_log.h"

#include <algorithm>
#include <atomic>

#include "foundation/error_code.h"
#include "foundation/log.h"

namespace {

std::atomic<uint32_t> g_level = 0;

}  // namespace

uint32_t SessionLogLevel() {
    // The configuration sets the flag too, without a level.
    return VerboseLoggingFlag() ? std::max(g_level.load(), 1u) : 0;
}

void SetSessionLogLevel(uint32_t level) {
    g_level = level;
    SetVerboseLoggingFlag(level != 0);
}

bool IsEventTraceOn() {
    return (SessionLogLevel() & ToInt(LogLevel::Verbose)) != 0;
}
