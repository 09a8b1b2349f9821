/*
 * Takes replies from the library's threads and queues them for whoever writes to the connection.
 * Send finds the outbox by its id, Put decides whether it still takes the reply and wakes the
 * peer, and Take hands the replies out in order. A sender that must wait does so on a promise
 * inside the reply, outside the lock, and is let go when that promise is kept or destroyed.
 */
#include "host/outbox.h"

#include <corvantis/host.h>

#include <json/value.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "foundation/json.h"

namespace {

constexpr const char* kStatusMember = "http-status-code";

// One lock for the directory and all outboxes: nothing is copied or waited for under it.
std::mutex g_mutex;
std::unordered_map<uint32_t, COutbox*> g_outboxes;
uint32_t g_lastId = 0;

bool IsHeaderText(std::string_view text) {
    // A line break within a name or value would begin another header line, so ReadHeaders leaves
    // such a header out.
    return !text.empty() && std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void ReadHeaders(const char* headersJson, SReply& reply) {
    const auto headers = ParseJsonString(headersJson ? headersJson : "", JsonErrors::Quiet);
    if (!headers || !headers->isObject()) return;

    for (const std::string& name : headers->getMemberNames()) {
        const Json::Value& value = (*headers)[name];
        if (name == kStatusMember) {
            // 204 is kept, while 199, 600 or a text becomes 500. Without this member the status
            // stays 200.
            reply.status = value.isUInt() && value.asUInt() >= 200 && value.asUInt() <= 599 ? value.asUInt() : 500;
        } else if (value.isString() && value != "No-Content" && IsHeaderText(name) && IsHeaderText(value.asString())) {
            reply.headers.emplace_back(name, value.asString());
        }
    }
}

}  // namespace

bool SReply::OpensStream() const {
    return FindHeader(headers, "Content-Type").starts_with("multipart/x-mixed-replace");
}

COutbox::COutbox(Kind kind, SPeer peer, size_t maxQueuedBytes)
    : m_kind(kind), m_peer(std::move(peer)), m_maxQueuedBytes(maxQueuedBytes) {
    const std::lock_guard lock(g_mutex);
    // After 4294967295 the counter wraps to 0, which is never given out, and then skips the ids of
    // outboxes that still live.
    do {
        m_id = ++g_lastId;
    } while (m_id == 0 || !g_outboxes.emplace(m_id, this).second);
}

COutbox::~COutbox() {
    const std::lock_guard lock(g_mutex);
    g_outboxes.erase(m_id);
}

int COutbox::Send(uint32_t id, uint64_t context, const char* text, const void* data, uint32_t dataSize,
                  const char* headersJson) noexcept try {
    const ByteView bytes = data && dataSize ? ByteView(static_cast<const uint8_t*>(data), dataSize) : ByteView();
    const std::string_view words = text ? text : "";
    // Settled before the reply is built, since it decides whether the sender's bytes are lent or
    // copied.
    const bool waits = [&] {
        const std::lock_guard lock(g_mutex);
        const auto outbox = g_outboxes.find(id);
        return outbox != g_outboxes.end() && outbox->second->HoldsSender(words, bytes);
    }();
    SReply reply;
    if (waits) {
        reply.lentText = words;
        reply.lent = bytes;
    } else {
        reply.text = words;
    }
    if (!waits && !bytes.empty()) {
        // Copied while the lock is free, so that a large reply does not hold up the other
        // outboxes.
        reply.data = GlobalBlock::CopyOf(bytes);
        if (!reply.data) return 0;
    }
    if (context == static_cast<uint64_t>(Kind::Http)) ReadHeaders(headersJson, reply);

    // Looked up again, as the outbox may have gone since the lock was last held.
    std::unique_lock lock(g_mutex);
    const auto outbox = g_outboxes.find(id);
    if (outbox == g_outboxes.end()) return 0;
    std::future<void> written;
    if (waits) written = reply.written.emplace().get_future();
    if (!outbox->second->Put(std::move(reply))) return 0;
    // Let go before the wait: Take needs this lock, so the reply could otherwise never be written.
    lock.unlock();

    if (written.valid()) written.get();  // throws for a reply that was given up
    return 1;
} catch (const std::exception&) {
    return 0;
}

void COutbox::DeliverOnThisThread() {
    const std::lock_guard lock(g_mutex);
    m_deliverer = std::this_thread::get_id();
}

bool COutbox::HoldsSender(std::string_view text, ByteView data) const {
    // An HTTP reply of text alone is copied, however long, and its sender does not wait.
    const bool large = !data.empty() || (m_kind == Kind::WebSocket && text.size() >= HostHeldTextBytes);
    return large && m_holdsSender && std::this_thread::get_id() != m_deliverer;
}

bool COutbox::Put(SReply reply) {
    if (!m_takesMore || m_overflowed) return false;
    if (m_kind == Kind::Http) {
        // The library lets go of a page once it is sent, so ask the socket and not what was last heard of it.
        if (!m_peer.isConnected()) return false;
        // The head of a stream keeps an HTTP outbox open, and so does each further reply with
        // data; one without data is the last. Any other first reply is the only one.
        m_streaming = m_streaming ? !reply.Data().empty() : reply.OpensStream();
        m_takesMore = m_streaming;
    }

    // With a limit of 256 MiB and 200 queued, a reply of 100 overflows; with nothing queued, even
    // one of 300 is taken.
    m_overflowed = m_queuedBytes != 0 && m_queuedBytes + reply.Size() > m_maxQueuedBytes;
    if (!m_overflowed) {
        m_queuedBytes += reply.Size();
        m_replies.push_back(std::move(reply));
    }
    // Wakes the peer on overflow too, so that the connection can learn of it and end.
    m_peer.wake();
    return !m_overflowed;
}

std::optional<SReply> COutbox::Take() {
    const std::lock_guard lock(g_mutex);
    // If 100 of 250 queued bytes are taken, 250 still count until the next call, which brings them
    // down to 150.
    m_queuedBytes -= std::exchange(m_takenBytes, 0);
    if (m_replies.empty()) return std::nullopt;
    SReply reply = std::move(m_replies.front());
    m_replies.pop_front();
    m_takenBytes = reply.Size();
    return reply;
}

void COutbox::Close() {
    const std::lock_guard lock(g_mutex);
    m_takesMore = false;
}

bool COutbox::HasOverflowed() const {
    const std::lock_guard lock(g_mutex);
    return m_overflowed;
}
