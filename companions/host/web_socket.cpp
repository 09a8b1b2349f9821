#include "host/web_socket.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "foundation/page_memory.h"
#include "host/library.h"

namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr const char* kSubProtocol = "kvt_command";
constexpr size_t kMaxMessageBytes = size_t{256} << 20;
constexpr size_t kKeptBufferBytes = size_t{1} << 20;
constexpr auto kHandshakeTimeout = 30s;
// A page sends its first message as soon as its socket is open. A socket that stays silent is kept no longer.
constexpr auto kFirstMessageTimeout = 30s;

// A reader and a writer, side by side on the connection's strand. Whichever ends first ends the other.
class CWebSocket {
public:
    CWebSocket(CChannel& channel, const std::string& origin, SHost& host)
        : m_channel(channel), m_origin(origin), m_host(host) {
        // The library keeps the room of a message's data, or of its large text, in its image memory until the message
        // has been written.
        m_outbox.HoldSenderOfData();
    }

    Task<bool> Accept(const http::request_header<>& upgrade) {
        const bool offered = http::token_list(upgrade[http::field::sec_websocket_protocol]).exists(kSubProtocol);
        m_stream.set_option(websocket::stream_base::decorator([offered](websocket::response_type& response) {
            if (offered) response.set(http::field::sec_websocket_protocol, kSubProtocol);
        }));
        m_stream.read_message_max(kMaxMessageBytes);
        m_stream.auto_fragment(false);

        const http::request<http::empty_body> request(upgrade);
        const auto accept = [&](auto done) { return m_stream.async_accept(request, std::move(done)); };
        co_return !co_await m_channel.Run(kHandshakeTimeout, accept);
    }

    Task<> Exchange() { co_await (Read() && Write()); }

private:
    Task<> Read() {
        const auto first = [&](auto done) { return m_stream.async_read(m_incoming, std::move(done)); };
        NetError error = co_await m_channel.Run(kFirstMessageTimeout, first);
        // Not in the loop's condition, where GCC 12 awaits it even after an error: it would deliver what a broken
        // read left in the buffer.
        while (!error) {
            if (!co_await Deliver() || m_ended) break;
            co_await m_stream.async_read(m_incoming, asio::redirect_error(asio::use_awaitable, error));
        }
        End();
    }

    Task<> Write() {
        while (!m_ended && !m_outbox.HasOverflowed()) {
            if (auto reply = m_outbox.Take()) {
                if (!co_await Send(*reply)) break;
                if (reply->written) reply->written->set_value();
            } else if (!co_await m_channel.WaitUntil(CChannel::kNever)) {
                break;
            }
        }
        End();
    }

    // What still waits is dropped, so that a sender that waits for it returns and the reader's call can end.
    void End() {
        if (m_ended) return;
        m_ended = true;
        m_outbox.Close();
        while (m_outbox.Take()) {
        }
        NetError ignored;
        m_channel.Socket().cancel(ignored);
        m_channel.Wake();
    }

    // False for a binary frame that is shorter than it says.
    Task<bool> Deliver() {
        const ByteView frame(static_cast<const uint8_t*>(m_incoming.data().data()), m_incoming.size());
        ByteView json = frame;
        ByteView payload;
        if (m_stream.got_binary()) {
            const auto length = ValueAt<uint32_t>(frame);
            if (!length || *length > frame.size() - sizeof *length) co_return false;
            json = frame.subspan(sizeof *length, *length);
            payload = frame.subspan(sizeof *length + *length);
        }
        co_await m_channel.Call(m_host.calls, m_origin, [&] {
            const std::string text(AsText(json));  // as large as a message
            m_host.library.Distribute({.outbox = m_outbox,
                                       .socket = m_channel.SocketIndex(),
                                       .origin = m_origin,
                                       .text = text,
                                       .data = payload});
            // Off the socket's thread, which serves other connections: a large buffer takes a while to give back.
            m_incoming.clear();
            if (m_incoming.capacity() <= kKeptBufferBytes) return;
            DiscardPages(m_incoming.prepare(0).data(), m_incoming.capacity());
            m_incoming.shrink_to_fit();
        });
        co_return true;
    }

    Task<bool> Send(const SReply& reply) {
        const ByteView data = reply.Data();
        const bool binary = !data.empty();
        const std::string_view text = reply.Text();
        const auto length = static_cast<uint32_t>(text.size());
        const std::array<asio::const_buffer, 3> frame = {asio::buffer(&length, binary ? sizeof length : 0),
                                                         asio::buffer(text.data(), text.size()),
                                                         asio::buffer(data.data(), data.size())};
        m_stream.binary(binary);
        // In frames of a piece each, so that a peer that reads nothing is given up as an HTTP reader is, and with it
        // what waits for it.
        beast::buffers_suffix<decltype(frame)> rest(frame);
        size_t left = beast::buffer_bytes(frame);
        bool begun = false;  // an empty message is a frame too
        const auto write = [&](auto done) {
            begun = true;
            const auto piece = beast::buffers_prefix(CChannel::kWritePieceBytes, rest);
            const size_t bytes = beast::buffer_bytes(piece);
            rest.consume(bytes);
            left -= bytes;
            return m_stream.async_write_some(left == 0, piece, std::move(done));
        };
        const auto isSent = [&] { return begun && left == 0; };
        co_return !co_await m_channel.RunSteps(m_host.options.stallTimeout, write, isSent);
    }

    CChannel& m_channel;
    const std::string& m_origin;
    SHost& m_host;
    COutbox m_outbox{COutbox::Kind::WebSocket, m_channel.AsPeer()};
    websocket::stream<SHeldSocket&, /*deflateSupported=*/false> m_stream{m_channel.Socket()};
    beast::flat_buffer m_incoming;
    bool m_ended = false;
};

}  // namespace

Task<> ServeWebSocket(CChannel& channel, const http::request_header<>& upgrade, const std::string& origin,
                      SHost& host) {
    CWebSocket socket(channel, origin, host);
    if (co_await socket.Accept(upgrade)) co_await socket.Exchange();
}
