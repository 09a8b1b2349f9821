// The live video of one client: an HTTP response that is held open and gets one JPEG after another. Any thread may
// call.
#pragma once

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

private:
    bool SendPart(ByteView jpeg) const;

    mutable std::mutex m_lock;
    std::optional<HostConnection> m_connection;
};
