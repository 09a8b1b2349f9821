// A client's view of its webcam's video: whether it plays, and its current frame. Any thread may call.
//
//     Stopped --> Starting --> Playing <--> Paused
//        ^-----------+------------+-----------+
//
// Pausing concerns the page alone: the camera runs on, but its frames are not announced.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "worker/link/webcam_frame_mapping.h"

enum class VideoState { Stopped, Starting, Playing, Paused };

class WebcamVideo {
public:
    // False, and no change, in any other state than `from`.
    bool Change(VideoState from, VideoState to);
    // Drops the frame and the section, and starts a new generation. Gives the state before.
    VideoState Stop();
    VideoState GetState() const;

    // Takes the worker's notice of a frame, with its pixels unless they are in the section. The first notice without
    // any only asks for the section. Gives the generation when the frame is to be announced.
    std::optional<int32_t> OnWebcamFrame(GlobalBlock dib, const std::string& linkName, uint32_t workerProcessId);

    // The latest frame, waiting for the worker's hold on the section for at most the time. A worker stuck in the
    // middle of a frame takes the frames before with it.
    SFrameReading ReadWebcamFrame(uint32_t timeoutMs);

private:
    mutable std::mutex m_lock;
    VideoState m_state = VideoState::Stopped;
    int32_t m_generation = 1;
    std::optional<WebcamFrameMapping> m_mapping;
    std::shared_ptr<const SWebcamFrame> m_frame;
};
