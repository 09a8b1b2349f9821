#include "host/connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "foundation/files.h"
#include "foundation/page_memory.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/url.h"
#include "host/admission.h"
#include "host/library.h"
#include "host/rest_request.h"
#include "host/services.h"
#include "host/web_socket.h"

namespace http = beast::http;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kMaxHeaderBytes = 32 << 10;
constexpr uint64_t kMaxBodyBytes = uint64_t{256} << 20;
constexpr size_t kReadBufferBytes = 64 << 10;
constexpr auto kHeaderTimeout = 60s;  // also how long an idle connection is kept
constexpr auto kBodyTimeout = 300s;   // for reading or writing one body
constexpr auto kLingerTimeout = 2s;
constexpr const char* kMethods = "GET, POST, PUT, DELETE, PATCH";

using Parser = http::request_parser<http::string_body>;
// A connection's read buffer lives as long as the connection.
using ReadBuffer = beast::basic_flat_buffer<PageAllocator<char>>;

SReply StatusReply(http::status status) {
    return {.text = std::string(http::obsolete_reason(status)),
            .status = static_cast<unsigned>(status),
            .headers = {{"Content-Type", "text/plain"}}};
}

SReply PreflightReply(const SRequest& request) {
    return {.status = static_cast<unsigned>(http::status::no_content),
            .headers = {{"Access-Control-Allow-Methods", kMethods},
                        {"Access-Control-Allow-Headers", std::string(request.Header("Access-Control-Request-Headers"))},
                        {"Access-Control-Allow-Private-Network", "true"}}};
}

SReply BytesReply(GlobalBlock bytes, std::string_view type) {
    if (!bytes) return StatusReply(http::status::not_found);
    return {.data = std::move(bytes), .headers = {{"Content-Type", std::string(type)}}};
}

// A file that lies directly in the page folder.
SReply PageReply(std::string_view path, std::string_view folder) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".css", "text/css"}};
    const std::string_view name = path == "/" ? "index.html" : path.substr(1);
    const std::string_view stem = name.substr(0, name.find('.'));
    if (std::ranges::all_of(stem, [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-'; })) {
        for (const auto& [extension, type] : kTypes) {
            if (name.substr(stem.size()) == extension)
                return BytesReply(ReadFileToGlobal(JoinPath(folder, name)), type);
        }
    }
    return StatusReply(http::status::not_found);
}

// Nothing when the error is no fault of a request: the peer went away or stayed silent.
std::optional<http::status> StatusOfReadError(NetError error) {
    if (error == http::error::header_limit) return http::status::request_header_fields_too_large;
    if (error == http::error::body_limit) return http::status::payload_too_large;
    const bool malformed = error.category() == make_error_code(http::error::bad_method).category();
    if (malformed && error != http::error::end_of_stream) return http::status::bad_request;
    return std::nullopt;
}

// One request and its response.
class CExchange {
public:
    CExchange(CChannel& channel, ReadBuffer& buffer, SHost& host) : m_channel(channel), m_buffer(buffer), m_host(host) {
        m_parser.header_limit(kMaxHeaderBytes);
        m_parser.body_limit(kMaxBodyBytes);
    }

    // True when the connection can take another request.
    bool Run() {
        if (!ReadHeader()) return false;
        const auto origin = Admit(m_request, m_host.options.allowedOrigins);
        if (!origin) return Refuse(http::status::forbidden);
        m_origin = *origin;

        if (beast::websocket::is_upgrade(m_parser.get()) && m_request.Path() == "/") {
            ServeWebSocket(m_channel, m_parser.get(), m_origin, m_host.library);
            return false;
        }
        return ReadBody() && Route();
    }

private:
    bool ReadHeader() {
        const auto read = [&](auto done) { http::async_read_header(m_channel.Socket(), m_buffer, m_parser, done); };
        if (const NetError error = m_channel.Run(kHeaderTimeout, read)) return RefuseUnreadable(error);

        const auto& header = m_parser.get();
        m_request.method = header.method_string();
        m_request.target = header.target();
        for (const auto& field : header) {
            m_request.headers.emplace_back(field.name_string(), field.value());
        }
        return m_request.target.starts_with('/') || Refuse(http::status::bad_request);
    }

    bool ReadBody() {
        if (!m_parser.is_done()) {
            const bool waits = StringEquals(m_request.Header("Expect"), "100-continue", Case::Insensitive);
            if (waits && !Write("HTTP/1.1 100 Continue\r\n\r\n")) return false;
            const auto read = [&](auto done) { http::async_read(m_channel.Socket(), m_buffer, m_parser, done); };
            if (const NetError error = m_channel.Run(kBodyTimeout, read)) return RefuseUnreadable(error);
        }
        m_request.body = std::move(m_parser.get().body());
        m_keepAlive = m_parser.keep_alive();
        return true;
    }

    bool Route() {
        const std::string_view path = m_request.Path();
        if (m_request.method == "OPTIONS") return Respond(PreflightReply(m_request));
        if (CRestRequest::IsRestPath(path)) return ForwardRest();
        if (m_host.library.IsModulePath(path)) return ForwardPrefixRoute();
        if (m_request.method != "GET") return Refuse(http::status::method_not_allowed);
        if (path == "/upload-data") {
            const std::string id = GetUrlQueryValue(m_request.target, "GUID").value_or("");
            return Respond(BytesReply(m_host.services.TakeUpload(id), "application/octet-stream"));
        }
        return Respond(PageReply(path, m_host.options.pageFolder));
    }

    bool ForwardRest() {
        const CRestRequest rest(m_request, m_host.options.partFolder);
        switch (rest.GetStatus()) {
        case CRestRequest::Status::UnknownMethod: return Refuse(http::status::method_not_allowed);
        case CRestRequest::Status::MalformedBody: return Refuse(http::status::bad_request);
        case CRestRequest::Status::Ok: break;
        }
        std::string().swap(m_request.body);

        std::shared_lock stopGate(m_host.stopGate, std::defer_lock);
        if (m_request.Path() == "/api/server") stopGate.lock();
        return Forward(rest.Text(), rest.Content());
    }

    bool ForwardPrefixRoute() {
        if (m_request.method != "GET" && m_request.method != "POST") return Refuse(http::status::method_not_allowed);
        // The library takes the body as a zero-terminated text, and would silently work on its beginning.
        if (m_request.body.find('\0') != std::string::npos) return Refuse(http::status::bad_request);
        return Forward(m_request.target, m_request.body);
    }

    bool Forward(const std::string& text, const std::string& content) {
        COutbox outbox(COutbox::Kind::Http, m_channel.AsPeer());
        if (CRestRequest::IsLegacyPath(m_request.Path())) outbox.HoldSenderOfData();
        m_host.library.Distribute({.outbox = outbox,
                                   .socket = m_channel.SocketIndex(),
                                   .origin = m_origin,
                                   .text = text,
                                   .httpContent = content.c_str()});
        auto reply = AwaitReply(outbox, CChannel::Clock::now() + m_host.options.answerTimeout);
        if (!reply) {
            // A reply that came at the last moment was reported as sent, and must be.
            outbox.Close();
            reply = outbox.Take();
        }
        if (!reply) return Refuse(http::status::gateway_timeout);
        return reply->OpensStream() ? Stream(*reply, outbox) : Respond(std::move(*reply));
    }

    // Nothing when the deadline passes, the peer leaves or the host stops.
    std::optional<SReply> AwaitReply(COutbox& outbox, CChannel::Clock::time_point deadline) {
        if (auto reply = outbox.Take()) return reply;

        CChannel::COperation peerStirs(m_channel);
        m_channel.Socket().async_wait(SHeldSocket::wait_read, peerStirs.Start());
        while (m_channel.WaitUntil(deadline)) {
            if (auto reply = outbox.Take()) return reply;
            if (!peerStirs.IsRunning() && !m_channel.IsConnected()) break;
        }
        return std::nullopt;
    }

    // Each further reply is a part, its text the part's boundary and headers. One without data is the end.
    bool Stream(const SReply& head, COutbox& outbox) {
        m_keepAlive = false;
        if (!Write(ResponseHead(head))) return false;
        while (!outbox.HasOverflowed()) {
            const auto part = AwaitReply(outbox, CChannel::kNever);
            if (!part || part->data.empty() || !Write(part->text, part->data, "\r\n")) break;
        }
        const auto boundary = HeaderParameter(FindHeader(head.headers, "Content-Type"), "boundary");
        Write("--" + boundary.value_or("") + "--\r\n");
        return false;
    }

    std::string ResponseHead(const SReply& reply, std::optional<size_t> length = std::nullopt) const {
        http::response<http::empty_body> response(http::status::ok, m_parser.get().version());
        response.result(reply.status);
        for (const auto& [name, value] : reply.headers) {
            response.set(name, value);
        }
        if (!m_origin.empty()) response.set(http::field::access_control_allow_origin, m_origin);
        response.set(http::field::vary, "Origin");
        // Local files come without a type. One that a browser took for HTML would have the rights of our own pages.
        response.set("X-Content-Type-Options", "nosniff");
        response.content_length(length ? boost::optional<uint64_t>(*length) : boost::none);
        response.keep_alive(m_keepAlive);
        return (std::ostringstream() << response.base()).str();
    }

    bool Respond(SReply reply) {
        if (reply.status == static_cast<unsigned>(http::status::no_content)) {
            return Write(ResponseHead(reply)) && m_keepAlive;
        }
        const ByteView body = reply.data.empty() ? AsBytes(reply.text) : reply.data.bytes();
        if (!Write(ResponseHead(reply, body.size()), body)) return false;
        if (reply.written) reply.written->set_value();
        return m_keepAlive;
    }

    bool Refuse(http::status status) {
        m_keepAlive = false;
        Respond(StatusReply(status));
        Linger();
        return false;
    }

    bool RefuseUnreadable(NetError error) {
        const auto status = StatusOfReadError(error);
        return status && Refuse(*status);
    }

    // Closing with unread input resets the connection, which can cost the peer the refusal.
    void Linger() {
        NetError ignored;
        m_channel.Socket().shutdown(SHeldSocket::shutdown_send, ignored);
        const auto deadline = CChannel::Clock::now() + kLingerTimeout;
        m_buffer.clear();
        const auto read = [&](auto done) {
            m_channel.Socket().async_read_some(m_buffer.prepare(kReadBufferBytes), done);
        };
        while (CChannel::Clock::now() < deadline && !m_channel.Run(deadline - CChannel::Clock::now(), read)) {
        }
    }

    bool Write(std::string_view head, ByteView body = {}, std::string_view tail = {}) {
        const std::array<asio::const_buffer, 3> pieces = {asio::buffer(head), asio::buffer(body.data(), body.size()),
                                                          asio::buffer(tail)};
        return !m_channel.Run(kBodyTimeout, [&](auto done) { asio::async_write(m_channel.Socket(), pieces, done); });
    }

    CChannel& m_channel;
    ReadBuffer& m_buffer;
    SHost& m_host;
    Parser m_parser;
    SRequest m_request;
    std::string m_origin;
    bool m_keepAlive = false;
};

}  // namespace

void ServeConnection(CChannel& channel, SHost& host) {
    const ScopeExit tellLibrary([&] { host.library.CloseSocket(channel.SocketIndex()); });
    ReadBuffer buffer;
    buffer.reserve(kReadBufferBytes);  // Beast reads no more at a time than there is room for
    while (CExchange(channel, buffer, host).Run()) {
    }
}
