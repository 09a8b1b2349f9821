/*
 * Attaches to a section and mutex that another process creates, and copies frames into it under
 * that mutex. Open may be called again and again until it succeeds, and only then may Write be
 * used.
 */
#include "frame_writer.h"

#include <algorithm>

#include "addons/webcam_section.h"
#include "foundation/string_utils.h"

bool FrameWriter::Open() {
    // The mutex is opened last, so having it means that the section and view are there too. After
    // a partial success, the next call goes on with what is already open.
    if (m_mutex) return true;
    for (const std::string& name : WebcamSectionNames(m_linkName)) {
        // The first name that opens wins; the others are skipped.
        if (!m_section) m_section.reset(::OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str()));
    }
    if (m_section && !m_view)
        m_view.reset(::MapViewOfFile(m_section.get(), FILE_MAP_WRITE, 0, 0, sizeof(WebcamSection)));
    if (!m_view) return false;

    const std::string mutexName(FixedText(static_cast<WebcamSection*>(m_view.get())->header.mutexName));
    m_mutex.reset(::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName.c_str()));
    return static_cast<bool>(m_mutex);
}

bool FrameWriter::Write(ByteView frame, bool encoded) {
    auto& section = *static_cast<WebcamSection*>(m_view.get());
    const WebcamSectionLock lock(m_mutex.get());
    // Checked before anything is written, so a refused frame leaves the header and pixels as they
    // were.
    if (!lock || frame.size() > sizeof section.frame) return false;
    section.header.encoded = encoded;
    section.header.frameSize = frame.size();
    std::copy_n(frame.data(), frame.size(), section.frame);
    return true;
}
