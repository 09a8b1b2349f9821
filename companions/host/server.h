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

struct SServerOptions {
    uint16_t port = 18622;  // 0 takes a free one
    std::vector<std::string> allowedOrigins;
    std::chrono::seconds answerTimeout{600};  // after which an HTTP request that the library has not answered gets 504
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
