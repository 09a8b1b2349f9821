// The loopback listener. Its connections wait for the system and not on threads of their own, and their calls into the
// library run on a pool, so that neither a crowd of idle sockets nor a slow call holds up another connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CHostServices;
class CLibrary;

// How long a transfer that holds memory may move no byte. A REST answer that carries data holds what the library keeps
// for it, room in its image memory or a job's next page, until it is written; a WebSocket's message, and a request's
// body as it is read, hold the host's own. One of which the peer moves nothing for so long is dropped with its
// connection, and what it held is given back. It is shorter than a rendering waits for room, so that one that waits
// behind an answer that nobody reads still gets its turn; a peer that keeps moving bytes, however slowly, is given as
// long as it needs. That a reader who keeps taking bytes slowly holds no room from other pages is the share of the
// image memory that each page has.
constexpr std::chrono::seconds kStallTimeout{30};

struct SServerOptions {
    uint16_t port = 18622;  // 0 takes a free one
    std::vector<std::string> allowedOrigins;
    std::chrono::seconds answerTimeout{600};  // after which an HTTP request that the library has not answered gets 504
    std::chrono::seconds stallTimeout = kStallTimeout;
    std::string pageFolder;
    std::string partFolder;
};

class CServer {
public:
    // Listens from here on; throws when the port is taken.
    CServer(SServerOptions options, const CLibrary& library, CHostServices& services);
    // Stops the library, ends every connection and waits for its thread. A request that asked for this gets its reply.
    ~CServer();

    uint16_t Port() const;

private:
    class CListener;
    std::unique_ptr<CListener> m_listener;
};
