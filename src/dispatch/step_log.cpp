/*
 * Keeps the log level in an atomic that RefreshStepLog fills from the settings; until its first
 * call the level is 0 and LogStep drops everything.
 */
#include "dispatch/step_log.h"

#include <atomic>
#include <cstdarg>

#include "foundation/error_code.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "service/settings.h"

namespace {

std::atomic<uint32_t> g_level = 0;

}  // namespace

void RefreshStepLog() {
    const uint32_t level = GetLogLevel();
    // The exchange yields the previous level, so an unchanged one costs no further refresh.
    if (g_level.exchange(level) != level) RefreshVerboseLoggingFlag();
}

bool AreStepsLogged() {
    return (g_level & ToInt(LogLevel::Debug)) != 0;
}

void LogStep(const char* format, ...) {
    if (!AreStepsLogged()) return;
    va_list arguments;
    va_start(arguments, format);
    const ScopeExit end([&] { va_end(arguments); });
    LogDebug("%s", FormatStringV(format, arguments).c_str());
}
