#include "dispatch/webcam_stream.h"

#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace {

constexpr char kStreamHeaders[] = R"({"Cache-Control":"no-cache",)"
                                  R"("Content-Type":"multipart/x-mixed-replace; boundary=kvt-webcam-frame",)"
                                  R"("Pragma":"no-cache"})";

}  // namespace

bool WebcamStream::Start(const HostConnection& connection) {
    const std::scoped_lock lock(m_lock);
    SendPart({});
    m_connection = connection;
    return SendBackToHost(connection, {}, {}, kStreamHeaders) == kSent;
}

bool WebcamStream::IsOpen() const {
    const std::scoped_lock lock(m_lock);
    return m_connection.has_value();
}

bool WebcamStream::SendWebcamFrame(ByteView jpeg) {
    const std::scoped_lock lock(m_lock);
    return !jpeg.empty() && SendPart(jpeg);
}

void WebcamStream::End() {
    const std::scoped_lock lock(m_lock);
    SendPart({});
    m_connection.reset();
}

// A part without bytes tells the host that the stream is over.
bool WebcamStream::SendPart(ByteView jpeg) const {
    if (!m_connection) return false;
    Log(LogLevel::Verbose, "send webcam frame back: %zu-%x", jpeg.size(), m_connection->connectionId);
    const std::string header =
        FormatString("--kvt-webcam-frame\r\nContent-Type: image/jpeg\r\nContent-Length: %zu\r\n\r\n", jpeg.size());
    return SendBackToHost(*m_connection, header, jpeg) == kSent;
}
