// Listing devices, and selecting one by its description.
#include "client/browser_add_on_base.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/settings.h"

namespace {

// One pass over the TWAIN sources serves both of their types, so the filter hides those that were not asked for.
uint32_t SourceFilterFor(uint32_t typeMask) {
    if (!HasDeviceType(typeMask, DeviceType::WiaTwain)) return SourceFilter::kHideWia;
    return HasDeviceType(typeMask, DeviceType::Twain) ? 0 : SourceFilter::kHideNonWia;
}

std::vector<DeviceType> TypesToList(uint32_t typeMask) {
    using enum DeviceType;
    std::vector<DeviceType> types = {HasDeviceType(typeMask, Twain) ? Twain : WiaTwain, Twain64, Wia};
    std::erase_if(types, [typeMask](DeviceType type) { return !HasDeviceType(typeMask, type); });
    return types;
}

}  // namespace

struct CBrowserAddOnBase::SWiaDevice {
    std::string name;
    std::string json;
};

SDeviceList CBrowserAddOnBase::GetDeviceList(const SDeviceQuery& query) {
    const SDriverSwitch options{.force = query.force, .sourceFilter = SourceFilterFor(query.typeMask)};
    SDeviceList list;
    std::vector<std::string> devices;
    for (const DeviceType type : TypesToList(query.typeMask)) {
        if (const auto found = GetDevicesOfType(type, options)) {
            devices.insert(devices.end(), found->begin(), found->end());
        } else if (query.failFast || GetErrorCode() == ErrorCode::Timeout) {
            return {};
        }

        const bool hasDefault = type == DeviceType::Twain || type == DeviceType::Twain64;
        if (query.wantDefault && hasDefault && !list.defaultSource && CTwainBase::GetDefaultSourceName()) {
            const TW_IDENTITY identity = GetDefaultSourceIdentity();
            if (!FixedText(identity.ProductName).empty()) list.defaultSource = {identity, type};
        }
    }
    ClearError();
    list.json = '[' + JoinStrings(devices, ",") + ']';
    return list;
}

// The JSON of each, in the order of the sources.
std::optional<std::vector<std::string>> CBrowserAddOnBase::GetDevicesOfType(DeviceType type,
                                                                            const SDriverSwitch& options) {
    std::vector<std::string> devices;
    if (type == DeviceType::Wia) {
        auto wiaDevices = GetWiaDeviceList();
        if (!wiaDevices) return std::nullopt;
        for (SWiaDevice& device : *wiaDevices) {
            devices.push_back(std::move(device.json));
        }
        return devices;
    }

    const auto driver = GetDriverTypeOfDevice(type);
    if (!driver) Fail(ErrorCode::InvalidValue);
    if (!driver || !SetImageCaptureDriverType(static_cast<TwainDriverType>(*driver), options)) return std::nullopt;
    const auto count = GetSourceCount();
    if (!count) return std::nullopt;
    for (int32_t index = 0; index < *count; ++index) {
        const auto source = GetSourceIdentityByIndex(index);
        if (!source) break;
        devices.push_back(TwainIdentityToJson(type, source->identity, source->info));
    }
    return devices;
}

auto CBrowserAddOnBase::GetWiaDeviceList() -> std::optional<std::vector<SWiaDevice>> {
    m_dwWiaListRequest = kWiaListRequest;
    const bool opened = CTwainBase::OpenSourceManager();
    m_dwWiaListRequest = 0;

    std::unique_lock lock(m_stateLock);
    const std::vector<std::string> descriptions = m_WiaDeviceNames;
    lock.unlock();
    LogDebug("Received %d wia device", static_cast<int>(descriptions.size()));
    if (!opened) return std::nullopt;

    const std::string defaultPrinter = GetDefaultPrinterName();
    LogTrace("Default Printer Name: %s\r\n", defaultPrinter.c_str());
    std::vector<SWiaDevice> devices;
    for (const std::string& description : descriptions) {
        std::string errors;
        const auto properties = description.empty() ? Json::Value() : ParseJsonStrict(description, &errors);
        if (!properties) {
            LogDebug("Parse json string failed %s, invalid json %s", errors.c_str(), description.c_str());
            Fail(ErrorCode::InvalidValue);
            return std::nullopt;
        }
        if (!JsonMember(*properties, "Name").isString()) {
            LogDebug("invalid device name, ignore it");
            continue;
        }
        const std::string name = JsonText(*properties, "Name");
        const bool isDefaultPrinter = !name.empty() && name == defaultPrinter;
        LogTrace("Printer Name: %s, is default: %d\r\n", name.c_str(), isDefaultPrinter);
        devices.push_back({name, WiaDeviceToJson(name, isDefaultPrinter, description)});
    }
    return devices;
}

bool CBrowserAddOnBase::SelectDevice(const SDeviceDescription& target, uint32_t matchMask) {
    using namespace DeviceMatch;
    constexpr uint32_t kSufficientFields = kName | kVersion | kProtocol | kUuid | kModuleVersion | kIsRemote;

    ClearError();
    const DeviceType type = target.deviceType;
    if (target.name.empty() || type == DeviceType::None) return Fail(ErrorCode::InvalidValue);
    LogDebug("Target source: %s, %d", target.name.c_str(), ToInt(type));
    if (type == DeviceType::Escl || type == DeviceType::WifiDirect) return true;
    if (!(matchMask & kSufficientFields)) return Fail(ErrorCode::InvalidValue);
    if (type == DeviceType::Wia) return SelectWiaDevice(target, matchMask);

    const auto devices = GetDevicesOfType(type, {});
    if (!devices) return false;
    for (int32_t index = 0; index < std::ssize(*devices); ++index) {
        const std::string& json = (*devices)[index];
        LogDebug("compare source: %s", json.c_str());
        const SDeviceDescription device = ParseDeviceJson(json);
        LogDebug("source name: %s, %d", device.name.c_str(), ToInt(device.deviceType));
        if (!target.Matches(device, matchMask)) continue;

        LogDebug("to select source %s, match field %d", device.name.c_str(), matchMask);
        return SelectAsCurrentDevice(index, json);
    }
    return Fail(ErrorCode::SourceNotFound);
}

bool CBrowserAddOnBase::SelectWiaDevice(const SDeviceDescription& target, uint32_t matchMask) {
    LogDebug("to select wia source %s, match field %d", target.name.c_str(), matchMask);
    const auto devices = GetWiaDeviceList();
    if (!devices) return false;
    for (const auto& [name, json] : *devices) {
        const SDeviceDescription device = ParseDeviceJson(json);
        if (!target.Matches(device, matchMask)) continue;

        // The worker knows a WIA device by the device JSON, not by an index.
        if (!SelectAsCurrentDevice(0, json)) return false;
        SaveLatestSource(SourceType::kWia, device.name);
        LogDebug("Save wia source %s", name.c_str());
        return true;
    }
    return Fail(ErrorCode::SourceNotFound);
}

// The device JSON travels with the request, so it has to be in place beforehand.
bool CBrowserAddOnBase::SelectAsCurrentDevice(int32_t index, std::string deviceJson) {
    std::string previous = GetDeviceJson();
    SetDeviceJson(std::move(deviceJson));
    if (SelectSourceByIndex(index)) return true;
    SetDeviceJson(std::move(previous));
    return false;
}
