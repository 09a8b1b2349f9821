#include "client/webcam_video.h"

#include <utility>

#include "foundation/log.h"

bool WebcamVideo::Change(VideoState from, VideoState to) {
    const std::scoped_lock lock(m_lock);
    if (m_state != from) return false;
    m_state = to;
    return true;
}

VideoState WebcamVideo::Stop() {
    const std::scoped_lock lock(m_lock);
    if (m_mapping) LogDebug("delete file mapping");
    m_mapping.reset();
    m_frame.reset();
    ++m_generation;
    return std::exchange(m_state, VideoState::Stopped);
}

VideoState WebcamVideo::GetState() const {
    const std::scoped_lock lock(m_lock);
    return m_state;
}

std::optional<int32_t> WebcamVideo::OnWebcamFrame(GlobalBlock dib, const std::string& linkName,
                                                  uint32_t workerProcessId) {
    const std::scoped_lock lock(m_lock);
    if (m_state == VideoState::Stopped || m_state == VideoState::Paused) return std::nullopt;

    if (!dib.empty()) {
        m_frame = std::make_shared<const SWebcamFrame>(SWebcamFrame{std::move(dib)});
    } else if (!m_mapping) {
        m_mapping = WebcamFrameMapping::Create(linkName, workerProcessId);
        return std::nullopt;
    }
    return m_generation;
}

SFrameReading WebcamVideo::ReadWebcamFrame(uint32_t timeoutMs) {
    const std::scoped_lock lock(m_lock);
    SFrameReading reading = m_mapping ? m_mapping->Read(timeoutMs) : SFrameReading();
    if (reading.writerStuck) {
        m_frame.reset();
        return reading;
    }
    if (reading.frame) m_frame = std::move(reading.frame);
    return {m_frame};
}
