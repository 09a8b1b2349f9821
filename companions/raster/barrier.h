// The exception barrier of the add-on modules. Inside a module failures are exceptions; every entry runs its body
// through RunGuarded, which turns them into the entry's result, a log line and a system error.
#pragma once

#include <corvantis/module.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// A failure that knows the result its entry must answer.
class ModuleError : public std::runtime_error {
public:
    ModuleError(int32_t code, const std::string& text, uint32_t systemError = 0)
        : std::runtime_error(text), m_code(code), m_systemError(systemError) {}

    int32_t Code() const { return m_code; }
    uint32_t SystemError() const { return m_systemError; }

private:
    int32_t m_code;
    uint32_t m_systemError;
};

// A failed Windows call.
class WindowsError : public std::runtime_error {
public:
    WindowsError(const std::string& text, uint32_t systemError)
        : std::runtime_error(text), m_systemError(systemError) {}

    uint32_t SystemError() const { return m_systemError; }

private:
    uint32_t m_systemError;
};

// Where an entry's caller wants to hear of failures. Every member may be null.
struct FailureReport {
    ModuleLogCallback log = nullptr;
    void* logContext = nullptr;
    uint32_t* lastError = nullptr;
};

// Only for use inside a catch block. Answers the code of a ModuleError, and `fallbackCode` for anything else.
int32_t ReportCurrentException(const FailureReport& report, int32_t fallbackCode) noexcept;

// Answers 0 when `body` returns, else as ReportCurrentException.
template <class Body>
int32_t RunGuarded(const FailureReport& report, int32_t fallbackCode, Body&& body) noexcept {
    try {
        body();
        return 0;
    } catch (...) {
        return ReportCurrentException(report, fallbackCode);
    }
}
