// Sends the log to a file of its own for a scope, so that a test can read what was written. Logging is off afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_folder.h"

class CapturedLog {
public:
    static constexpr uint32_t kAllLevels = 30;

    explicit CapturedLog(uint32_t levelMask = kAllLevels);
    ~CapturedLog();

    // Everything that has been logged so far.
    std::string Text() const;

private:
    TempFolder m_folder;
};
