// The process-wide log. Any thread may write to it; a background task appends the lines to the file, in order.
//
// Logging never throws, never reports a failure and leaves the thread's last error as it was. The level is tested
// before anything is formatted. An entry that contains "password" is dropped; tokens and keys must not be passed in.
// Nothing is written until a provider is set.
#pragma once

#include <cstdint>
#include <string>

#define PRINTF_FORMAT(formatIndex) __attribute__((format(gnu_printf, formatIndex, formatIndex + 1)))

// The bits of the "LogLevel" setting.
enum class LogLevel : uint32_t { Null = 1, Error = 2, Info = 4, Debug = 8, Verbose = 16 };

// What the logger asks of its environment. The functions are called on any thread; entries that they make are dropped.
struct LogProvider {
    uint32_t (*levelMask)();       // asked for every entry
    std::string (*filePath)();     // UTF-8: the log file of this process's role; empty while there is none
    int32_t (*workMode)();         // of this run
    int32_t (*workModeSetting)();  // as configured now
};

// The provider must live as long as the process logs. Null switches logging off.
void SetLogProvider(const LogProvider* provider);

bool IsLogEnabled(LogLevel level);

// An Error entry ends with the thread's last system error.
void Log(LogLevel level, const char* format, ...) PRINTF_FORMAT(2);

// A Debug entry. Modules get this function as their log callback.
void LogDebug(const char* format, ...) PRINTF_FORMAT(1);

// A Debug entry that is made only while VerboseLoggingFlag is set: cheap enough for hot paths.
void LogTrace(const char* format, ...) PRINTF_FORMAT(1);

// Returns once every entry made so far is in the file. Call it before the process ends or the library is unloaded.
void FlushLog();

// The trace flag, which guards costly debug output. The service sets it from the log level, the worker from its
// command line.
bool VerboseLoggingFlag();
void SetVerboseLoggingFlag(bool verbose);

// The role of this process, which also chooses its log file.
bool IsWorkerProcess();
void SetWorkerProcess(bool worker);
