// What both ends of the webcam's shared section agree on; see WebcamSectionHeader in <corvantis/webcam.h>.
#pragma once

#include <corvantis/webcam.h>

#include <array>
#include <cstddef>
#include <string>

#include "foundation/win32.h"

struct WebcamSection {
    WebcamSectionHeader header;
    uint8_t frame[WEBCAM_MAX_FRAME_SIZE];
};

static_assert(offsetof(WebcamSection, frame) == 272 && sizeof(WebcamSection) == 0x6400110);

// In the order in which they are tried: only a service may create global names.
inline std::array<std::string, 2> WebcamSectionNames(const std::string& linkName) {
    return {"Global\\" + linkName + "_webcam", linkName + "_webcam"};
}

// Holds the section's mutex for a scope.
class [[nodiscard]] WebcamSectionLock {
public:
    explicit WebcamSectionLock(HANDLE mutex, DWORD timeoutMs = INFINITE)
        : m_mutex(mutex), m_outcome(::WaitForSingleObject(mutex, timeoutMs)) {}
    WebcamSectionLock(const WebcamSectionLock&) = delete;
    WebcamSectionLock& operator=(const WebcamSectionLock&) = delete;

    ~WebcamSectionLock() {
        if (*this) ::ReleaseMutex(m_mutex);
    }

    explicit operator bool() const { return m_outcome == WAIT_OBJECT_0 || m_outcome == WAIT_ABANDONED; }
    // The holder before died, perhaps in the middle of a frame.
    bool WasAbandoned() const { return m_outcome == WAIT_ABANDONED; }
    // The holder kept it for the whole time-out.
    bool TimedOut() const { return m_outcome == WAIT_TIMEOUT; }

private:
    HANDLE m_mutex;
    DWORD m_outcome;
};
