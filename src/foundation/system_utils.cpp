#include "foundation/system_utils.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "foundation/paths.h"
#include "foundation/scope_exit.h"

namespace {

constexpr size_t kMaxInterfaces = 256;

std::vector<INTERFACE_INFO> ListInterfaces() {
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET) return {};
    const ScopeExit close([&] { ::closesocket(probe); });

    std::vector<INTERFACE_INFO> interfaces(kMaxInterfaces);
    DWORD size = 0;
    if (::WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces.data(),
                   kMaxInterfaces * sizeof(INTERFACE_INFO), &size, nullptr, nullptr) != 0) {
        return {};
    }
    interfaces.resize(size / sizeof(INTERFACE_INFO));
    return interfaces;
}

}  // namespace

std::vector<std::string> GetLocalIPv4Addresses() {
    WSADATA socketLayer;
    if (::WSAStartup(MAKEWORD(2, 2), &socketLayer) != 0) return {};
    const ScopeExit cleanUp([] { ::WSACleanup(); });

    std::vector<std::string> addresses;
    for (const INTERFACE_INFO& entry : ListInterfaces()) {
        const IN_ADDR address = entry.iiAddress.AddressIn.sin_addr;
        if (address.s_addr != ::htonl(INADDR_LOOPBACK)) addresses.emplace_back(::inet_ntoa(address));
    }
    return addresses;
}

void CenterWindow(HWND window) {
    const HWND parent = ::GetParent(window);
    RECT outer;
    RECT own;
    if (!::GetWindowRect(parent ? parent : ::GetDesktopWindow(), &outer) || !::GetWindowRect(window, &own)) return;
    const int left = outer.left + ((outer.right - outer.left) - (own.right - own.left)) / 2;
    const int top = outer.top + ((outer.bottom - outer.top) - (own.bottom - own.top)) / 2;
    ::SetWindowPos(window, HWND_TOP, left, top, 0, 0, SWP_NOSIZE);
}

bool IsWow64() {
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

void SetDllSearchFolder(std::string_view filePath) {
    if (filePath.empty()) {
        ::SetDllDirectoryW(nullptr);
    } else if (const size_t separator = filePath.rfind('\\'); separator != std::string_view::npos) {
        ::SetDllDirectoryW(ToWidePath(filePath.substr(0, separator)).c_str());
    }
}
