// Where the library's threads leave replies for a connection.
//
// An outbox is reachable by its id from construction to destruction: for the life of a WebSocket, or for one HTTP
// request, so that a late or second reply can never be taken for the answer to the next request.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/bytes.h"
#include "foundation/global_block.h"
#include "host/request.h"

struct SReply {
    std::string text;
    std::string_view lentText;  // in place of text, as lent is in place of data
    GlobalBlock data;
    ByteView lent;          // in place of data: bytes of a sender that waits, which it keeps until then
    unsigned status = 200;  // status and headers are filled for HTTP only
    HeaderList headers;
    // For a sender that waits: kept when the last byte is written, and broken when the reply is dropped before that.
    std::optional<std::promise<void>> written;

    std::string_view Text() const { return lentText.data() ? lentText : text; }
    ByteView Data() const { return data ? data.bytes() : lent; }
    size_t Size() const { return Text().size() + Data().size(); }
    // Whether this reply is the head of a response that further replies continue.
    bool OpensStream() const;
};

class COutbox {
public:
    enum class Kind { WebSocket, Http };

    // Both functions are called on the sender's thread, and never after the outbox's destructor has returned.
    struct SPeer {
        std::function<bool()> isConnected;
        std::function<void()> wake;
    };

    // A reader that falls this far behind is given up, counting the reply that is being written. One reply alone may be
    // larger.
    static constexpr size_t kMaxQueuedBytes = size_t{256} << 20;

    // The HostSendFunction.
    static int Send(uint32_t id, uint64_t context, const char* text, const void* data, uint32_t dataSize,
                    const char* headersJson) noexcept;

    COutbox(Kind kind, SPeer peer, size_t maxQueuedBytes = kMaxQueuedBytes);
    COutbox(const COutbox&) = delete;
    COutbox& operator=(const COutbox&) = delete;
    ~COutbox();

    // What the library hands back to Send.
    uint32_t Id() const { return m_id; }
    uint64_t Context() const { return static_cast<uint64_t>(m_kind); }

    // For a request whose data the library holds something for until it is sent, a job's page or room in its image
    // memory: Send then returns only when the reply has been written or given up, and the reply refers to the
    // sender's bytes in place of a copy. A WebSocket's text of HostHeldTextBytes or more counts as such data. Call it
    // before the id is handed out.
    void HoldSenderOfData() { m_holdsSender = true; }
    // Call it on the thread that hands the request to the library, before it does: the reply is written only once
    // that call has returned, so a Send on that thread must not wait for it.
    void DeliverOnThisThread();

    // The reply that it gives counts as queued until the next call, by which its writer has written or dropped it.
    std::optional<SReply> Take();
    // Refuses further replies; those that are there can still be taken.
    void Close();
    // True once a reply had to be dropped. The connection must then end, so that the peer knows.
    bool HasOverflowed() const;

private:
    bool Put(SReply reply);
    // Whether a Send to this outbox on this thread, of such a reply, waits for it.
    bool HoldsSender(std::string_view text, ByteView data) const;

    const Kind m_kind;
    const SPeer m_peer;
    const size_t m_maxQueuedBytes;
    std::thread::id m_deliverer;
    uint32_t m_id = 0;
    std::deque<SReply> m_replies;
    size_t m_queuedBytes = 0;  // with those of the reply that was taken last
    size_t m_takenBytes = 0;
    bool m_holdsSender = false;
    bool m_takesMore = true;
    bool m_streaming = false;
    bool m_overflowed = false;
};
