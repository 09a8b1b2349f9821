// The service's end of the section into which the worker's webcam module writes its frames; see <corvantis/webcam.h>.
// Only the system account and the worker's user may open it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/global_block.h"
#include "foundation/handles.h"

struct SWebcamFrame {
    GlobalBlock bytes;     // a packed DIB, as far as the worker can be believed
    bool encoded = false;  // or else a JPEG file
};

struct SFrameReading {
    std::shared_ptr<const SWebcamFrame> frame;  // null when there is no whole one
    // The worker has held the section for the time-out, or died while it held it: it is stuck or dead in the middle
    // of a frame, and no frame of its own is the camera's latest.
    bool writerStuck = false;
};

class WebcamFrameMapping {
public:
    // Nothing when the system refuses. Frames then go on coming through the pipe.
    static std::optional<WebcamFrameMapping> Create(const std::string& linkName, uint32_t workerProcessId);

    // A copy of the latest frame.
    SFrameReading Read(uint32_t timeoutMs) const;

private:
    WebcamFrameMapping() = default;
    bool CreateObjects(const std::string& linkName, SECURITY_ATTRIBUTES& security);

    UniqueHandle m_section;
    UniqueMappedView m_view;
    UniqueHandle m_mutex;
};
