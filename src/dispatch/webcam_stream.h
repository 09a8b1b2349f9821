// The live video of one client: an HTTP response that is held open and gets one JPEG after another. Any thread may
// call.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "dispatch/host_connection.h"

class WebcamStream {
public:
    ~WebcamStream() { End(); }

    // Ends the stream before it, and sends the headers. The connection is kept even when that fails.
    bool Start(const HostConnection& connection);
    bool IsOpen() const;
    // False when no stream is open or the host did not take the frame.
    bool SendWebcamFrame(ByteView jpeg);
    void End();

    // The JPEG quality at which frames are to be encoded.
    int32_t GetQuality() const { return m_quality; }
    void SetQuality(int32_t quality) { m_quality = quality; }

private:
    static constexpr int32_t kDefaultQuality = 85;

    bool SendPart(ByteView jpeg) const;

    mutable std::mutex m_lock;
    std::optional<HostConnection> m_connection;
    std::atomic<int32_t> m_quality = kDefaultQuality;
};
