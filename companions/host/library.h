// CorvantisCtrlx64.dll, known only by its exports. Construction starts it, destruction shuts it down.
#pragma once

#include <corvantis/host.h>

#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "host/outbox.h"

struct SMessage {
    const COutbox& outbox;
    uint32_t socket;
    const std::string& origin;
    const std::string& text;
    const char* httpContent = nullptr;  // null for a WebSocket message
    ByteView data;
};

class CLibrary {
public:
    // Throws std::runtime_error when the library or one of its exports is missing, or when it does not start.
    explicit CLibrary(std::string_view folder);
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    ~CLibrary();

    void Distribute(const SMessage& message) const;
    void CloseSocket(uint32_t socket) const { m_closeWebSocket(socket); }
    bool GetImage(const char* url, HostImageRecord& record, uint32_t type) const;

    // Whether a path starts with the library's name, or with its alias and then its name.
    bool IsModulePath(std::string_view path) const;

    // Ends every wait for a page, so that calls into the library return. Nothing is sent afterwards.
    void Stop() const;

private:
    decltype(&::DistributeCommandEx) m_distribute;
    decltype(&::CloseWebSocket) m_closeWebSocket;
    decltype(&::DoAction) m_doAction;
    decltype(&::GetImage) m_getImage;
    std::string m_aliasPrefix;
    std::string m_modulePrefix;
};
