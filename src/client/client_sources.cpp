// Choosing a scanner and its driver.
#include "client/twain_client.h"
#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/settings.h"

namespace {

// Where a source is looked for when none was used before.
constexpr uint32_t kLocalDevices = ToInt(DeviceType::Twain) | ToInt(DeviceType::Wia) | ToInt(DeviceType::Twain64) |
                                   ToInt(DeviceType::Ica) | ToInt(DeviceType::Sane);

// Network scanners belong to a module of the host.
bool IsOpenedByWorker(DeviceType type) {
    using enum DeviceType;
    return type == Twain || type == Wia || type == Twain64 || type == Ica || type == Sane || type == WiaTwain;
}

}  // namespace

std::optional<uint16_t> CTwainClient::GetSourceCount() {
    return GetIfAllowScannerAccess() ? Base::GetSourceCount() : std::nullopt;
}

bool CTwainClient::SelectSourceByIndex(int32_t index) {
    if (!GetIfAllowScannerAccess() || IsScanTaskPending() || !Base::SelectSourceByIndex(index)) return false;
    MakeSelectedSourceCurrentDevice();
    return true;
}

bool CTwainClient::SetImageCaptureDriverType(TwainDriverType type, const SDriverSwitch& options) {
    if (!GetIfAllowScannerAccess()) return false;
    if (type == GetDriverType() && !options.force) return Base::SetImageCaptureDriverType(type, options);

    const std::unique_lock choice(m_sourceChoiceLock, std::try_to_lock);
    if (!choice.owns_lock()) return Fail(ErrorCode::Busy);
    if (options.clientOption) m_dwClientOption = *options.clientOption;
    if (IsScanTaskPending() || !CTwainBase::SetImageCaptureDriverType(type, options.sourceFilter)) return false;
    // Each type has a worker program of its own.
    m_links.ScanLink().NotifyServerExit("SetImageCaptureDriverType");
    StartWorkerLink();
    return Base::OpenSourceManager();
}

bool CTwainClient::SelectSourceBeforeOpen() {
    const Json::Value device = ParseJsonObject(GetDeviceJson());
    if (!device["deviceType"].isNumeric() || !device["name"].isString()) {
        SetDeviceJson({});
        return SelectLatestSource();
    }
    const int32_t type = JsonInt(device, "deviceType");
    LogTrace("Selected source: %s, %x", device["name"].asCString(), type);
    return IsOpenedByWorker(static_cast<DeviceType>(type)) || Fail(ErrorCode::BadProtocol);
}

bool CTwainClient::SelectLatestSource() {
    LogDebug("Try to select a source");
    // A driver that hung in one listing would hang in the next, and a failed listing is no empty one.
    if (SelectRememberedSource()) return true;
    if (GetErrorCode() == ErrorCode::Timeout) return false;

    const SDeviceList list = GetDeviceList({.typeMask = kLocalDevices, .wantDefault = true});
    if (GetErrorCode() == ErrorCode::Timeout) return false;
    const std::optional<Json::Value> devices = ParseJsonString(list.json, JsonErrors::Quiet);
    if (!devices || !devices->isArray()) {
        LogDebug("invalid json %s", list.json.c_str());
        return Fail(ErrorCode::InvalidValue);
    }
    if (devices->empty()) return Fail(ErrorCode::SourceNotFound);
    if (!list.defaultSource) return SelectDevice(SerializeJson((*devices)[0]), DeviceMatch::kName);

    const auto& [identity, type] = *list.defaultSource;
    return SelectDevice({.name = AnsiToUtf8Base64(FixedText(identity.ProductName)), .deviceType = type},
                        DeviceMatch::kName);
}

bool CTwainClient::SelectRememberedSource() {
    const std::optional<SLatestSource> latest = LoadLatestSource();
    if (!latest || latest->name.empty()) return false;

    if (latest->type == SourceType::kEscl) {
        if (latest->id.empty()) return false;
        SSourceSelectParams scanner{.name = latest->name, .id = Base64DecodeToString(latest->id)};
        m_evtSourceSelect.Invoke(scanner);
        return scanner.answer == 0 && Succeed();
    }
    const SDeviceDescription device{.name = latest->name, .deviceType = GetDeviceTypeOfDriver(latest->type)};
    if (SelectDevice(device, DeviceMatch::kName)) return true;
    SetDeviceJson({});
    return false;
}

bool CTwainClient::CancelAllPendingTransfers() {
    ClearError();
    CancelAllPendingXfersAsync();
    DoOperationInNewProcess(MemberId::CancelAllPendingTransfers, /*wait=*/true);
    return true;
}

DataSourceStatus CTwainClient::GetDataSourceStatus() {
    ClearError();
    const std::scoped_lock lock(m_stateLock);
    if (!IsSourceEnabled()) return IsSourceOpen() ? DataSourceStatus::Open : DataSourceStatus::Closed;
    return GetXferState() == XferState::Running ? DataSourceStatus::Transferring : DataSourceStatus::Enabled;
}

bool CTwainClient::SetFileXferInfo(std::string_view path, TW_UINT16 format) {
    return CheckFileAccess(path, NamedPathUse::Destination) && Base::SetFileXferInfo(path, format);
}
