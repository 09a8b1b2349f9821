// What a page has for talking to its server: HTTP requests and a WebSocket, all sent with the page's origin.
// Every failure throws.
#pragma once

#include "foundation/win32.h"

#include <winhttp.h>

#include <string>
#include <string_view>

#include "foundation/handles.h"

using UniqueHttpHandle = UniqueResource<HINTERNET, ::WinHttpCloseHandle>;

class PageClient {
public:
    explicit PageClient(std::string origin);

    // The body of the answer, which must be 200.
    std::string Fetch(const std::string& method, const std::string& url, std::string_view body = {}) const;

    void ConnectSocket(const std::string& url, const std::string& protocol);
    void Send(std::string text) const;
    std::string Receive() const;

private:
    struct Exchange {
        UniqueHttpHandle connection;
        UniqueHttpHandle request;
    };

    Exchange Open(const std::string& method, const std::string& url) const;

    const std::string m_origin;
    const UniqueHttpHandle m_session;
    Exchange m_upgrade;
    UniqueHttpHandle m_socket;
};
