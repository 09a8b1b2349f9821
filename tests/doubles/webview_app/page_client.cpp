#include "page_client.h"

#include <stdexcept>

#include "foundation/text_encoding.h"

namespace {

constexpr DWORD kChunkSize = 16 * 1024;

void Check(bool succeeded, const char* what) {
    if (!succeeded) throw std::runtime_error(what);
}

void AddHeader(HINTERNET request, const std::string& line) {
    const std::wstring wide = Utf8ToWString(line);
    Check(::WinHttpAddRequestHeaders(request, wide.c_str(), wide.size(), WINHTTP_ADDREQ_FLAG_ADD), "header");
}

void Perform(HINTERNET request, std::string_view body, DWORD expectedStatus) {
    DWORD status = 0;
    DWORD size = sizeof status;
    Check(::WinHttpSendRequest(request, nullptr, 0, const_cast<char*>(body.data()), body.size(), body.size(), 0) &&
              ::WinHttpReceiveResponse(request, nullptr) &&
              ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                                    &size, nullptr),
          "no answer");
    Check(status == expectedStatus, "refused");
}

}  // namespace

PageClient::PageClient(std::string origin)
    : m_origin(std::move(origin)),
      m_session(::WinHttpOpen(L"webview", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)) {
    Check(::WinHttpSetTimeouts(m_session.get(), 0, 0, 0, 0), "session");
}

// The URL is "scheme://host:port", perhaps with a path.
PageClient::Exchange PageClient::Open(const std::string& method, const std::string& url) const {
    const std::wstring address = Utf8ToWString(url.substr(url.find("//") + 2));
    const size_t colon = address.find(':');
    const size_t slash = address.find('/');
    const std::wstring path = slash == address.npos ? L"/" : address.substr(slash);

    Exchange exchange;
    exchange.connection.reset(
        ::WinHttpConnect(m_session.get(), address.substr(0, colon).c_str(), std::stoi(address.substr(colon + 1)), 0));
    exchange.request.reset(::WinHttpOpenRequest(exchange.connection.get(), Utf8ToWString(method).c_str(), path.c_str(),
                                                nullptr, nullptr, nullptr, 0));
    AddHeader(exchange.request.get(), "Origin: " + m_origin);
    return exchange;
}

std::string PageClient::Fetch(const std::string& method, const std::string& url, std::string_view body) const {
    const Exchange exchange = Open(method, url);
    Perform(exchange.request.get(), body, HTTP_STATUS_OK);

    std::string answer;
    char chunk[kChunkSize];
    DWORD size = 0;
    do {
        Check(::WinHttpReadData(exchange.request.get(), chunk, sizeof chunk, &size), "read");
        answer.append(chunk, size);
    } while (size != 0);
    return answer;
}

void PageClient::ConnectSocket(const std::string& url, const std::string& protocol) {
    m_upgrade = Open("GET", url);
    const HINTERNET request = m_upgrade.request.get();
    Check(::WinHttpSetOption(request, WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0), "upgrade");
    AddHeader(request, "Sec-WebSocket-Protocol: " + protocol);
    Perform(request, {}, HTTP_STATUS_SWITCH_PROTOCOLS);
    m_socket.reset(::WinHttpWebSocketCompleteUpgrade(request, 0));
}

void PageClient::Send(std::string text) const {
    Check(::WinHttpWebSocketSend(m_socket.get(), WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE, text.data(),
                                 text.size()) == NO_ERROR,
          "send");
}

std::string PageClient::Receive() const {
    std::string message;
    WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
    do {
        char chunk[kChunkSize];
        DWORD size = 0;
        Check(::WinHttpWebSocketReceive(m_socket.get(), chunk, sizeof chunk, &size, &type) == NO_ERROR, "receive");
        Check(type != WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE, "closed");
        message.append(chunk, size);
    } while (type == WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE);
    return message;
}
