/*
 * Filters log entries, formats them and hands the finished lines to CAsyncLogWriter, which writes
 * them later. Log, LogDebug and LogTrace go through LogV, and that through IfEnabled, which asks
 * the provider for the level mask and stops recursion and exceptions. The provider pointer and the
 * two process flags are atomics that all threads share.
 */
#include "foundation/log.h"

#include <atomic>
#include <cstdarg>

#include "foundation/error_code.h"
#include "foundation/log_writer.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/win32.h"

namespace {

std::atomic<const LogProvider*> g_provider;
std::atomic<bool> g_verbose;
std::atomic<bool> g_workerProcess;

// The provider reads settings, and whatever it logs while doing so would ask it again.
thread_local bool t_insideLogger;

// Names the lowest known bit that is set: Error with Debug is 10, where bit 1 is clear and bit 2
// matches, so the line says Error.
const char* GetLogLevelName(LogLevel level) {
    constexpr const char* kLogLevelNames[] = {"NULL", "Error", "Info", "Debug", "Verbose"};
    uint32_t bit = 1;
    for (const char* name : kLogLevelNames) {
        if (ToInt(level) & bit) return name;
        bit <<= 1;
    }
    return "";
}

std::string BuildLine(const LogProvider& provider, LogLevel level, const std::string& message, DWORD lastError) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::string line = FormatString(
        "[Process:%6lu Thread:%6lu] [%02d/%02d/%04d %02d:%02d:%02d.%03d] [%s-%d-%d]: ", ::GetCurrentProcessId(),
        ::GetCurrentThreadId(), now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
        GetLogLevelName(level), provider.workMode(), provider.workModeSetting());
    line += message;
    if (ToInt(level) & ToInt(LogLevel::Error)) line += " GetLastError = " + std::to_string(lastError);
    return line + '\n';
}

// Calls `action` with the provider and the caller's last error, when the level is enabled.
void IfEnabled(LogLevel level, const auto& action) noexcept {
    const LastErrorKeeper lastError;
    // Read once, so that a provider set to null meanwhile cannot slip in between the test and the
    // use.
    const LogProvider* provider = g_provider;
    if (!provider || t_insideLogger) return;
    t_insideLogger = true;
    // Made only after the test above: a nested call returns before this point and so leaves the
    // outer call's mark in place.
    const ScopeExit leave([] { t_insideLogger = false; });
    try {
        // A combined level passes only when all its bits are in the mask.
        if ((provider->levelMask() & ToInt(level)) == ToInt(level)) action(*provider, lastError.Error());
    } catch (...) {
        // There is nowhere to report that an entry could not be made.
    }
}

void LogV(LogLevel level, const char* format, va_list arguments) {
    if (!format) return;
    IfEnabled(level, [&](const LogProvider& provider, DWORD lastError) {
        const std::string message = FormatStringV(format, arguments);
        // The finished message is searched, so the word is found in the arguments as well as in
        // the format.
        if (ContainsText(message, "password", Case::Insensitive)) return;
        CAsyncLogWriter::Instance().AppendAsync(BuildLine(provider, level, message, lastError), provider.filePath());
    });
}

}  // namespace

void SetLogProvider(const LogProvider* provider) {
    g_provider = provider;
}

// Runs the same filter with an action that only sets a flag, so the answer is also false without a
// provider, and inside the provider's functions while the logger is calling them.
bool IsLogEnabled(LogLevel level) {
    bool enabled = false;
    IfEnabled(level, [&](const LogProvider&, DWORD) { enabled = true; });
    return enabled;
}

void Log(LogLevel level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogV(level, format, arguments);
    va_end(arguments);
}

void LogDebug(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogV(LogLevel::Debug, format, arguments);
    va_end(arguments);
}

void LogTrace(const char* format, ...) {
    if (!g_verbose) return;
    va_list arguments;
    va_start(arguments, format);
    LogV(LogLevel::Debug, format, arguments);
    va_end(arguments);
}

void FlushLog() {
    const LastErrorKeeper lastError;
    CAsyncLogWriter::Instance().Flush();
}

bool VerboseLoggingFlag() {
    return g_verbose;
}

void SetVerboseLoggingFlag(bool verbose) {
    g_verbose = verbose;
}

bool IsWorkerProcess() {
    return g_workerProcess;
}

void SetWorkerProcess(bool worker) {
    g_workerProcess = worker;
}
