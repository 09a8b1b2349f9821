// The English texts of error codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error_code.h"

// The fixed text of a code, when it has one. It is static and NUL-terminated.
std::optional<std::string_view> ErrorCodeToText(ErrorCode code);

// The system's (or WinInet's) message without its line end, else "error code: N". Empty for 0 and for an HRESULT.
std::string FormatSystemError(uint32_t error);

// Adds the texts that depend on what went wrong: a module's own message, an HTTP status, a system error.
// It belongs to one object and is guarded like that object.
class CErrorText {
public:
    // Empty for a code that has no text at all.
    std::string GetText(ErrorCode code, int32_t httpStatus = 0) const;

    // The text for the codes that have none of their own, such as AddOnFailed, and the server's reply that a WinInet
    // error adds to the system's text.
    void SetErrorString(std::string_view text) { m_errorString = text; }
    const std::string& GetErrorString() const { return m_errorString; }

private:
    std::string m_errorString;
};
