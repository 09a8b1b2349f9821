#include "host/connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "foundation/files.h"
#include "foundation/immortal.h"
#include "foundation/page_memory.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/url.h"
#include "host/admission.h"
#include "host/framing.h"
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
constexpr size_t kIdleReadBytes = 4 << 10;
// Between requests. A browser that finds its connection closed opens another.
constexpr auto kIdleTimeout = 30s;
constexpr auto kHeaderTimeout = 60s;  // from its first byte
// For a response that is written: a reader that keeps taking bytes is given as long as it needs, one that takes none
// for so long is given up. Answers that hold what the library keeps for them have a shorter bound of their own.
constexpr auto kWriteStallTimeout = 300s;
constexpr auto kLingerTimeout = 2s;
constexpr const char* kMethods = "GET, POST, PUT, DELETE, PATCH";

using Parser = http::request_parser<http::string_body>;
// The threads that serve sockets take their read buffers from here and give them back, in place of the system, on
// the way of every request: they would otherwise wait on any large free elsewhere in the process. An idle
// connection holds only the small one.
constexpr size_t kKeptReadBuffers = 64;
KeptPages<kIdleReadBytes, kReadBufferBytes>& ReadBufferPages() {
    static Immortal<KeptPages<kIdleReadBytes, kReadBufferBytes>> pages(kKeptReadBuffers);  // connections outlive it
    return *pages;
}
using ReadBuffer = beast::basic_flat_buffer<KeptPageAllocator<char, &ReadBufferPages>>;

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

// A body can be as large as a page: its memory goes back a piece at a time, on a thread that serves no socket.
void ReleaseBody(SRequest& request) {
    DiscardPages(request.body.data(), request.body.capacity());
    std::string().swap(request.body);
}

// Waits for the first bytes of the next request in a small buffer, so that an idle connection holds next to nothing.
Task<bool> AwaitRequest(CChannel& channel, ReadBuffer& buffer) {
    if (buffer.size() == 0) {
        buffer.shrink_to_fit();
        const auto read = [&](auto done) {
            return channel.Socket().async_read_some(buffer.prepare(kIdleReadBytes), std::move(done));
        };
        if (co_await channel.Run(kIdleTimeout, read)) co_return false;
        buffer.commit(channel.Transferred());
    }
    buffer.reserve(kReadBufferBytes);  // Beast reads no more at a time than there is room for
    co_return true;
}

// One request and its response.
class CExchange {
public:
    CExchange(CChannel& channel, ReadBuffer& buffer, CConnectionSlot& slot, SHost& host)
        : m_channel(channel), m_buffer(buffer), m_slot(slot), m_host(host) {
        m_parser.header_limit(kMaxHeaderBytes);
        m_parser.body_limit(kMaxBodyBytes);
    }

    // True when the connection can take another request.
    Task<bool> Run() {
        if (!co_await ReadHeader()) co_return false;
        if (const auto fault = FramingFault(m_request)) co_return co_await Refuse(static_cast<http::status>(*fault));
        const auto origin = Admit(m_request, m_host.options.allowedOrigins);
        if (!origin) co_return co_await Refuse(http::status::forbidden);
        m_origin = *origin;
        const bool upgrades = beast::websocket::is_upgrade(m_parser.get()) && m_request.Path() == "/";
        if (upgrades && !IsSoundUpgrade(m_request)) co_return co_await Refuse(http::status::bad_request);
        if (!m_slot.Hold(m_origin)) co_return co_await Refuse(http::status::service_unavailable);

        if (upgrades) {
            // The WebSocket reads through buffers of its own.
            m_buffer.clear();
            m_buffer.shrink_to_fit();
            co_await ServeWebSocket(m_channel, m_parser.get(), m_origin, m_host);
            co_return false;
        }
        if (!co_await ReadBody()) co_return false;
        co_return co_await Route();
    }

private:
    Task<bool> ReadHeader() {
        const auto read = [&](auto done) {
            return http::async_read_header(m_channel.Socket(), m_buffer, m_parser, std::move(done));
        };
        if (const NetError error = co_await m_channel.Run(kHeaderTimeout, read)) {
            co_return co_await RefuseUnreadable(error);
        }

        const auto& header = m_parser.get();
        m_request.method = header.method_string();
        m_request.target = header.target();
        for (const auto& field : header) {
            m_request.headers.emplace_back(field.name_string(), field.value());
        }
        if (m_request.target.starts_with('/')) co_return true;
        co_return co_await Refuse(http::status::bad_request);
    }

    Task<bool> ReadBody() {
        if (!m_parser.is_done()) {
            const bool waits = StringEquals(m_request.Header("Expect"), "100-continue", Case::Insensitive);
            if (waits && !co_await Write("HTTP/1.1 100 Continue\r\n\r\n")) co_return false;
            // However long it takes, while bytes keep coming.
            const auto read = [&](auto done) {
                return http::async_read_some(m_channel.Socket(), m_buffer, m_parser, std::move(done));
            };
            const auto isRead = [&] { return m_parser.is_done(); };
            if (const NetError error = co_await m_channel.RunSteps(m_host.options.stallTimeout, read, isRead)) {
                co_return co_await RefuseUnreadable(error);
            }
        }
        m_request.body = std::move(m_parser.get().body());
        m_keepAlive = m_parser.keep_alive();
        co_return true;
    }

    Task<bool> Route() {
        const std::string_view path = m_request.Path();
        if (m_request.method == "OPTIONS") co_return co_await Respond(PreflightReply(m_request));
        if (CRestRequest::IsRestPath(path)) co_return co_await ForwardRest();
        if (m_host.library.IsModulePath(path)) co_return co_await ForwardPrefixRoute();
        if (m_request.method != "GET") co_return co_await Refuse(http::status::method_not_allowed);
        if (path == "/upload-data") {
            const std::string id = GetUrlQueryValue(m_request.target, "GUID").value_or("");
            co_return co_await Respond(co_await OffSocket(
                [&] { return BytesReply(m_host.services.TakeUpload(id), "application/octet-stream"); }));
        }
        co_return co_await Respond(
            co_await OffSocket([&] { return PageReply(path, m_host.options.pageFolder); }, CCallPool::Length::Brief));
    }

    Task<bool> ForwardRest() {
        auto rest = co_await OffSocket([&] {
            auto parsed = std::make_unique<const CRestRequest>(m_request, m_host.options.partFolder);
            ReleaseBody(m_request);
            return parsed;
        });
        switch (rest->GetStatus()) {
        case CRestRequest::Status::UnknownMethod: co_return co_await Refuse(http::status::method_not_allowed);
        case CRestRequest::Status::MalformedBody: co_return co_await Refuse(http::status::bad_request);
        case CRestRequest::Status::Ok: break;
        }

        const bool mayStop = m_request.Path() == "/api/server";
        if (mayStop && !m_host.stopGate.Enter()) co_return co_await Refuse(http::status::service_unavailable);
        const ScopeExit leave([&] {
            if (mayStop) m_host.stopGate.Leave();
        });
        const bool goesOn = co_await Forward(rest->Text(), rest->Content());
        co_await OffSocket([&] { rest.reset(); });  // which deletes the parts that the library left unread
        co_return goesOn;
    }

    Task<bool> ForwardPrefixRoute() {
        if (m_request.method != "GET" && m_request.method != "POST") {
            co_return co_await Refuse(http::status::method_not_allowed);
        }
        // The library takes the body as a zero-terminated text, and would silently work on its beginning.
        bool goesOn = false;
        if (co_await OffSocket([&] { return m_request.body.find('\0') != std::string::npos; })) {
            goesOn = co_await Refuse(http::status::bad_request);
        } else {
            goesOn = co_await Forward(m_request.target, m_request.body);
        }
        co_await OffSocket([&] { ReleaseBody(m_request); });
        co_return goesOn;
    }

    // Runs work on a request's body or on files on the pool, in the turn of the request's origin, and gives its result
    // back on the strand: a socket thread only waits on sockets.
    template <class Work, class Result = std::invoke_result_t<Work&>>
    Task<Result> OffSocket(Work work, CCallPool::Length length = CCallPool::Length::MayBlock) {
        if constexpr (std::is_void_v<Result>) {
            co_await m_channel.Call(m_host.calls, m_origin, work, length);
        } else {
            std::optional<Result> result;
            co_await m_channel.Call(
                m_host.calls, m_origin, [&] { result.emplace(work()); }, length);
            co_return std::move(*result);
        }
    }

    Task<bool> Forward(const std::string& text, const std::string& content) {
        COutbox outbox(COutbox::Kind::Http, m_channel.AsPeer());
        if (CRestRequest::IsRestPath(m_request.Path())) outbox.HoldSenderOfData();
        co_await m_channel.Call(m_host.calls, m_origin, [&] {
            outbox.DeliverOnThisThread();
            m_host.library.Distribute({.outbox = outbox,
                                       .socket = m_channel.SocketIndex(),
                                       .origin = m_origin,
                                       .text = text,
                                       .httpContent = content.c_str()});
        });
        auto reply = co_await AwaitReply(outbox, CChannel::Clock::now() + m_host.options.answerTimeout);
        if (!reply) {
            // A reply that came at the last moment was reported as sent, and must be.
            outbox.Close();
            reply = outbox.Take();
        }
        if (!reply) co_return co_await Refuse(http::status::gateway_timeout);
        if (reply->OpensStream()) co_return co_await Stream(*reply, outbox);
        co_return co_await Respond(std::move(*reply));
    }

    // Nothing when the deadline passes, the peer leaves or the host stops.
    Task<std::optional<SReply>> AwaitReply(COutbox& outbox, CChannel::Clock::time_point deadline) {
        if (auto reply = outbox.Take()) co_return reply;

        m_channel.WatchPeer();
        while (co_await m_channel.WaitUntil(deadline)) {
            if (auto reply = outbox.Take()) co_return reply;
            if (m_channel.PeerHasStirred() && !m_channel.IsConnected()) break;
        }
        co_return std::nullopt;
    }

    // Each further reply is a part, its text the part's boundary and headers. One without data is the end.
    Task<bool> Stream(const SReply& head, COutbox& outbox) {
        m_keepAlive = false;
        if (!co_await Write(ResponseHead(head))) co_return false;
        while (!outbox.HasOverflowed()) {
            auto part = co_await AwaitReply(outbox, CChannel::kNever);
            if (!part || part->Data().empty() || !co_await Write(part->text, part->Data(), "\r\n", Stall(*part))) break;
            if (part->written) part->written->set_value();
        }
        const auto boundary = HeaderParameter(FindHeader(head.headers, "Content-Type"), "boundary");
        co_await Write("--" + boundary.value_or("") + "--\r\n");
        co_return false;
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

    Task<bool> Respond(SReply reply) {
        if (reply.status == static_cast<unsigned>(http::status::no_content)) {
            co_return co_await Write(ResponseHead(reply)) && m_keepAlive;
        }
        const ByteView body = reply.Data().empty() ? AsBytes(reply.Text()) : reply.Data();
        if (!co_await Write(ResponseHead(reply, body.size()), body, {}, Stall(reply))) co_return false;
        if (reply.written) reply.written->set_value();
        co_return m_keepAlive;
    }

    // How long writing the reply may move no byte.
    CChannel::Clock::duration Stall(const SReply& reply) const {
        return reply.written ? m_host.options.stallTimeout : kWriteStallTimeout;
    }

    Task<bool> Refuse(http::status status) {
        m_keepAlive = false;
        co_await Respond(StatusReply(status));
        co_await Linger();
        co_return false;
    }

    Task<bool> RefuseUnreadable(NetError error) {
        const auto status = StatusOfReadError(error);
        if (status) co_await Refuse(*status);
        co_return false;
    }

    // Closing with unread input resets the connection, which can cost the peer the refusal.
    Task<> Linger() {
        NetError ignored;
        m_channel.Socket().shutdown(SHeldSocket::shutdown_send, ignored);
        const auto deadline = CChannel::Clock::now() + kLingerTimeout;
        m_buffer.clear();
        const auto read = [&](auto done) {
            return m_channel.Socket().async_read_some(m_buffer.prepare(kReadBufferBytes), std::move(done));
        };
        // Not in the loop's condition, where GCC 12 awaits it even once the deadline has passed.
        while (CChannel::Clock::now() < deadline) {
            if (co_await m_channel.Run(deadline - CChannel::Clock::now(), read)) break;
        }
    }

    // False when a piece of CChannel::kWritePieceBytes does not go within the stall timeout, or the connection breaks.
    Task<bool> Write(std::string_view head, ByteView body = {}, std::string_view tail = {},
                     CChannel::Clock::duration stall = kWriteStallTimeout) {
        const std::array<asio::const_buffer, 3> parts = {asio::buffer(head), asio::buffer(body.data(), body.size()),
                                                         asio::buffer(tail)};
        const auto write = [&](auto done) {
            return asio::async_write(m_channel.Socket(), parts, m_channel.CountingSteps(CChannel::kWritePieceBytes),
                                     std::move(done));
        };
        co_return !co_await m_channel.Run(stall, write);
    }

    CChannel& m_channel;
    ReadBuffer& m_buffer;
    CConnectionSlot& m_slot;
    SHost& m_host;
    Parser m_parser;
    SRequest m_request;
    std::string m_origin;
    bool m_keepAlive = false;
};

}  // namespace

Task<> ServeConnection(std::shared_ptr<CChannel> channel, SHost& host) {
    try {
        CConnectionSlot slot(host.slots);
        ReadBuffer buffer;
        while (co_await AwaitRequest(*channel, buffer)) {
            CExchange exchange(*channel, buffer, slot, host);
            if (!co_await exchange.Run()) break;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "a connection failed: %s\n", error.what());
    }
    channel->CancelAll();
    co_await channel->Call(host.closes, {}, [&] { host.library.CloseSocket(channel->SocketIndex()); });
}
