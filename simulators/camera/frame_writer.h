// The module's end of the section through which frames reach the service. It serves one run of the video.
#pragma once

#include <string>

#include "foundation/bytes.h"
#include "foundation/handles.h"

class FrameWriter {
public:
    explicit FrameWriter(std::string linkName) : m_linkName(std::move(linkName)) {}

    // False until the service has created the section.
    bool Open();
    // Once it is open. False when the frame does not fit.
    bool Write(ByteView frame, bool encoded);

private:
    const std::string m_linkName;
    UniqueHandle m_section;
    UniqueMappedView m_view;
    UniqueHandle m_mutex;
};
