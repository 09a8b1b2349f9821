/*
 * Reads and writes the transfer settings through two templates, Get and Set, which take a pointer
 * to the member, clear the error and use one lock. Texts are converted and shortened before they
 * reach Set. GetTransferSettings copies the whole record under that lock, so its fields belong
 * together.
 */
#include "client/transfer_settings.h"

#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

constexpr size_t kMaxTextLength = 256;
constexpr uint32_t kHttpsPort = 443;

// Keeps at most the first 256 bytes, so a text of 300 is cut without an error.
std::string Bounded(std::string_view text) {
    return std::string(FixedText(text.substr(0, kMaxTextLength)));
}

}  // namespace

STransferSettings CCorvantisBaseBase::GetTransferSettings() const {
    const std::lock_guard lock(m_transferSettingsLock);
    return m_transferSettings;
}

template <class T>
T CCorvantisBaseBase::Get(T STransferSettings::*setting) {
    ClearError();
    // The member is picked from a copy, after the lock has been released.
    return GetTransferSettings().*setting;
}

template <class T>
void CCorvantisBaseBase::Set(T STransferSettings::*setting, T value) {
    ClearError();
    const std::lock_guard lock(m_transferSettingsLock);
    // The value was passed by value, so its text was built before the lock was taken and is only
    // moved in here.
    m_transferSettings.*setting = std::move(value);
}

std::string CCorvantisBaseBase::GetFTPUserName() {
    return AnsiToUtf8String(Get(&STransferSettings::ftpUserName));
}

void CCorvantisBaseBase::SetFTPUserName(std::string_view name) {
    // Converted first and cut second, so the limit counts ANSI bytes.
    Set(&STransferSettings::ftpUserName, Bounded(Utf8ToAnsiString(name)));
}

void CCorvantisBaseBase::SetFTPPassword(std::string_view password) {
    // Not converted, unlike the user name, so here the limit counts the bytes as they were passed.
    Set(&STransferSettings::ftpPassword, Bounded(password));
}

uint32_t CCorvantisBaseBase::GetFTPPort() {
    return Get(&STransferSettings::ftpPort);
}

// Accepts 0 to 65535. A refused number leaves the stored port alone: 65557, for example, would
// become 21 if cut to 16 bits.
bool CCorvantisBaseBase::SetFTPPort(uint32_t port) {
    // The connection takes 16 bits, and a larger number would be another port.
    if (port > UINT16_MAX) return Fail(ErrorCode::ValueOutOfRange);
    Set(&STransferSettings::ftpPort, port);
    return true;
}

std::string CCorvantisBaseBase::GetProxyServer() {
    return AnsiToUtf8String(Get(&STransferSettings::proxyServer));
}

void CCorvantisBaseBase::SetProxyServer(std::string_view proxy) {
    Set(&STransferSettings::proxyServer, Bounded(Utf8ToAnsiString(proxy)));
}

bool CCorvantisBaseBase::GetIfPASVMode() {
    return Get(&STransferSettings::passiveMode);
}

void CCorvantisBaseBase::SetIfPASVMode(bool passive) {
    Set(&STransferSettings::passiveMode, passive);
}

uint32_t CCorvantisBaseBase::GetMaxUploadImageSize() {
    return Get(&STransferSettings::maxUploadImageSize);
}

void CCorvantisBaseBase::SetMaxUploadImageSize(uint32_t bytes) {
    Set(&STransferSettings::maxUploadImageSize, bytes);
}

uint32_t CCorvantisBaseBase::GetInternetReceiveTimeout() {
    return Get(&STransferSettings::receiveTimeoutMs);
}

void CCorvantisBaseBase::SetInternetReceiveTimeout(uint32_t milliseconds) {
    Set(&STransferSettings::receiveTimeoutMs, milliseconds);
}

uint32_t CCorvantisBaseBase::GetInternetSendTimeout() {
    return Get(&STransferSettings::sendTimeoutMs);
}

void CCorvantisBaseBase::SetInternetSendTimeout(uint32_t milliseconds) {
    Set(&STransferSettings::sendTimeoutMs, milliseconds);
}

bool CCorvantisBaseBase::GetIfSSL() {
    return Get(&STransferSettings::ssl);
}

void CCorvantisBaseBase::SetIfSSL(bool on) {
    Set(&STransferSettings::ssl, on);
    // Turning SSL on replaces whatever HTTP port was stored with 443; turning it off leaves the
    // port as it is, and does not bring back 80.
    if (on) Set(&STransferSettings::httpPort, kHttpsPort);
}

bool CCorvantisBaseBase::GetIfShowCancelDialogWhenImageTransfer() {
    return Get(&STransferSettings::showCancelDialog);
}

void CCorvantisBaseBase::SetIfShowCancelDialogWhenImageTransfer(bool show) {
    Set(&STransferSettings::showCancelDialog, show);
}
