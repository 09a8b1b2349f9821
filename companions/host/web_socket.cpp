#include "host/web_socket.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSubProtocol = "kvt_command";
constexpr size_t kMaxMessageBytes = size_t{256} << 20;
constexpr size_t kKeptBufferBytes = size_t{1} << 20;
constexpr auto kHandshakeTimeout = 30s;

class CWebSocket {
public:
    CWebSocket(CChannel& channel, const std::string& origin, const CLibrary& library)
        : m_channel(channel), m_origin(origin), m_library(library) {}

    bool Accept(const http::request_header<>& upgrade) {
        const bool offered = http::token_list(upgrade[http::field::sec_websocket_protocol]).exists(kSubProtocol);
        m_stream.set_option(websocket::stream_base::decorator([offered](websocket::response_type& response) {
            if (offered) response.set(http::field::sec_websocket_protocol, kSubProtocol);
        }));
        m_stream.read_message_max(kMaxMessageBytes);
        m_stream.auto_fragment(false);

        const http::request<http::empty_body> request(upgrade);
        return !m_channel.Run(kHandshakeTimeout, [&](auto done) { m_stream.async_accept(request, done); });
    }

    void Exchange() {
        CChannel::COperation read(m_channel);
        CChannel::COperation write(m_channel);
        m_stream.async_read(m_incoming, read.Start());
        while (m_channel.WaitUntil(CChannel::kNever) && !read.Error() && !write.Error() && !m_outbox.HasOverflowed()) {
            const bool received = !read.IsRunning();
            if (received && !Deliver()) return;
            if (!write.IsRunning() && (m_outgoing = m_outbox.Take())) Write(write);
            if (received) m_stream.async_read(m_incoming, read.Start());
        }
    }

private:
    // False for a binary frame that is shorter than it says.
    bool Deliver() {
        const ByteView frame(static_cast<const uint8_t*>(m_incoming.data().data()), m_incoming.size());
        ByteView json = frame;
        ByteView payload;
        if (m_stream.got_binary()) {
            const auto length = ValueAt<uint32_t>(frame);
            if (!length || *length > frame.size() - sizeof *length) return false;
            json = frame.subspan(sizeof *length, *length);
            payload = frame.subspan(sizeof *length + *length);
        }
        m_library.Distribute({.outbox = m_outbox,
                              .socket = m_channel.SocketIndex(),
                              .origin = m_origin,
                              .text = std::string(AsText(json)),
                              .data = payload});
        m_incoming.clear();
        if (m_incoming.capacity() > kKeptBufferBytes) m_incoming.shrink_to_fit();
        return true;
    }

    void Write(CChannel::COperation& write) {
        const bool binary = !m_outgoing->data.empty();
        m_outgoingLength = static_cast<uint32_t>(m_outgoing->text.size());
        const std::array<asio::const_buffer, 3> frame = {
            asio::buffer(&m_outgoingLength, binary ? sizeof m_outgoingLength : 0), asio::buffer(m_outgoing->text),
            asio::buffer(m_outgoing->data.data(), m_outgoing->data.size())};
        m_stream.binary(binary);
        m_stream.async_write(frame, write.Start());
    }

    CChannel& m_channel;
    const std::string& m_origin;
    const CLibrary& m_library;
    COutbox m_outbox{COutbox::Kind::WebSocket, m_channel.AsPeer()};
    websocket::stream<SHeldSocket&, /*deflateSupported=*/false> m_stream{m_channel.Socket()};
    beast::flat_buffer m_incoming;
    std::optional<SReply> m_outgoing;
    uint32_t m_outgoingLength = 0;
};

}  // namespace

void ServeWebSocket(CChannel& channel, const http::request_header<>& upgrade, const std::string& origin,
                    const CLibrary& library) {
    CWebSocket socket(channel, origin, library);
    if (socket.Accept(upgrade)) socket.Exchange();
}
