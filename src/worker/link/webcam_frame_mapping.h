// The service's end of the section into which the worker's webcam module writes its frames; see <corvantis/webcam.h>.
// Only the system account and the worker's user may open it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/global_block.h"
#include "foundation/handles.h"

struct SWebcamFrame {
    GlobalBlock bytes;     // a packed DIB, as far as the worker can be believed
    bool encoded = false;  // or else a JPEG file
};

class WebcamFrameMapping {
public:
    // Nothing when the system refuses. Frames then go on coming through the pipe.
    static std::optional<WebcamFrameMapping> Create(const std::string& linkName, uint32_t workerProcessId);

    // A copy of the latest frame; nothing when there is no whole one.
    std::optional<SWebcamFrame> Read() const;

private:
    WebcamFrameMapping() = default;
    bool CreateObjects(const std::string& linkName, SECURITY_ATTRIBUTES& security);

    UniqueHandle m_section;
    UniqueMappedView m_view;
    UniqueHandle m_mutex;
};
