// CCorvantisBaseBase: the link of the client chain that holds what a page can set about network transfers. A transfer
// takes one copy as it starts, so a change on another thread never reaches it half-way.
//
// Texts are UTF-8. The getters and setters clear the error.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "twain/properties/operate_wrapper.h"

struct STransferSettings {
    static constexpr uint32_t kNoUploadLimit = 0xFFFFFFFF;
    static constexpr uint32_t kDefaultTransferTimeoutMs = 30'000;

    std::string ftpUserName;  // ANSI; empty for an anonymous login
    std::string ftpPassword;  // as the page sent it
    uint32_t ftpPort = 21;
    std::string proxyServer;  // ANSI; empty for the system's own settings
    bool passiveMode = true;
    uint32_t maxUploadImageSize = kNoUploadLimit;
    // How long a download may receive nothing, and an upload send nothing, before it fails; 0 for ever.
    uint32_t receiveTimeoutMs = kDefaultTransferTimeoutMs;
    uint32_t sendTimeoutMs = kDefaultTransferTimeoutMs;

    // Only stored: no transfer looks at them.
    bool ssl = false;
    uint32_t httpPort = 80;
    bool showCancelDialog = true;
};

class CCorvantisBaseBase : public CTwainOperateWrapper {
public:
    STransferSettings GetTransferSettings() const;

    std::string GetFTPUserName();
    void SetFTPUserName(std::string_view name);
    // A password cannot be read back.
    void SetFTPPassword(std::string_view password);
    uint32_t GetFTPPort();
    // ValueOutOfRange for a number that is no port.
    bool SetFTPPort(uint32_t port);
    std::string GetProxyServer();
    void SetProxyServer(std::string_view proxy);
    bool GetIfPASVMode();
    void SetIfPASVMode(bool passive);
    uint32_t GetMaxUploadImageSize();
    void SetMaxUploadImageSize(uint32_t bytes);
    uint32_t GetInternetReceiveTimeout();
    void SetInternetReceiveTimeout(uint32_t milliseconds);
    uint32_t GetInternetSendTimeout();
    void SetInternetSendTimeout(uint32_t milliseconds);
    bool GetIfSSL();
    void SetIfSSL(bool on);
    bool GetIfShowCancelDialogWhenImageTransfer();
    void SetIfShowCancelDialogWhenImageTransfer(bool show);

private:
    template <class T>
    T Get(T STransferSettings::*setting);
    template <class T>
    void Set(T STransferSettings::*setting, T value);

    mutable std::mutex m_transferSettingsLock;
    STransferSettings m_transferSettings;
};
