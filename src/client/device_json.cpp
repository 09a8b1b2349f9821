#include "client/device_json.h"

#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

bool IsTwainType(DeviceType type) {
    return type == DeviceType::Twain || type == DeviceType::Twain64 || type == DeviceType::WiaTwain;
}

std::string DeviceJson(const std::string& name, bool isDefaultPrinter, DeviceType type, std::string_view info) {
    return FormatString(R"({"name":"%s","isSystemDefaultPrinter":%s,"deviceType":%u,"deviceInfo":)", name.c_str(),
                        isDefaultPrinter ? "true" : "false", ToInt(type))
        .append(info)
        .append("}");
}

std::string IdentityJson(const TW_IDENTITY& identity) {
    const auto encoded = [](std::span<const char> text) { return AnsiToUtf8Base64(FixedText(text)); };
    const TW_VERSION& version = identity.Version;
    return FormatString(R"({"ProductName":"%s", "ProductFamily":"%s", "Manufacturer":"%s", "SupportedGroups":%u, )"
                        R"("ProtocolMajor":%u, "ProtocolMinor":%u, )"
                        R"("Version":{"MajorNum":%u, "MinorNum":%u, "Language":%u, "Country":%u, "Info":"%s"}})",
                        encoded(identity.ProductName).c_str(), encoded(identity.ProductFamily).c_str(),
                        encoded(identity.Manufacturer).c_str(), identity.SupportedGroups, identity.ProtocolMajor,
                        identity.ProtocolMinor, version.MajorNum, version.MinorNum, version.Language, version.Country,
                        encoded(version.Info).c_str());
}

std::string DeviceInfoJson(DeviceType type, const TW_IDENTITY& identity, std::string_view info) {
    if (IsTwainType(type)) return IdentityJson(identity);
    if (type != DeviceType::Ica) return info.empty() ? "{}" : std::string(info);

    // These come as bare members, a line each.
    std::string members(info);
    std::erase_if(members, [](char c) { return c == '\r' || c == '\n'; });
    return '{' + members + '}';
}

}  // namespace

DeviceType GetDeviceTypeOfDriver(uint32_t sourceType) {
    switch (sourceType) {
    case SourceType::kTwain: return DeviceType::Twain;
    case SourceType::kWiaTwain: return DeviceType::WiaTwain;
    case SourceType::kTwain64: return DeviceType::Twain64;
    case SourceType::kEscl: return DeviceType::Escl;
    case SourceType::kWia: return DeviceType::Wia;
    default: return DeviceType::None;
    }
}

std::optional<uint32_t> GetDriverTypeOfDevice(DeviceType type) {
    switch (type) {
    case DeviceType::Twain:
    case DeviceType::WiaTwain: return SourceType::kTwain;
    case DeviceType::Wia: return SourceType::kWia;
    case DeviceType::Twain64: return SourceType::kTwain64;
    case DeviceType::Ica:
    case DeviceType::Sane: return SourceType::kIcaOrSane;
    default: return std::nullopt;
    }
}

bool SDeviceDescription::Matches(const SDeviceDescription& device, uint32_t matchMask) const {
    using namespace DeviceMatch;
    const auto asksFor = [matchMask](uint32_t fields) { return (matchMask & fields) != 0; };
    const auto agrees = [&](uint32_t field, bool same) { return !asksFor(field) || same; };
    if (device.deviceType != deviceType || !agrees(kName, device.name == name)) return false;

    if (IsTwainType(deviceType)) {
        return asksFor(kName | kVersion | kProtocol) &&
               agrees(kProtocol, device.protocolMajor == protocolMajor || device.protocolMinor == protocolMinor) &&
               agrees(kVersion, device.majorNum == majorNum || device.minorNum == minorNum);
    }
    switch (deviceType) {
    case DeviceType::Wia: return agrees(kUniqueDeviceId, uniqueDeviceId && device.uniqueDeviceId == uniqueDeviceId);
    case DeviceType::Ica:
        return asksFor(kName | kUuid | kModuleVersion | kIsRemote) && agrees(kUuid, device.uuidString == uuidString) &&
               agrees(kModuleVersion, device.moduleVersion == moduleVersion) &&
               agrees(kIsRemote, device.isRemote == isRemote);
    case DeviceType::Sane: return asksFor(kName);
    default: return false;
    }
}

SDeviceDescription ParseDeviceJson(std::string_view json) {
    const Json::Value root = ParseJsonObject(json);
    const Json::Value& info = JsonMember(root, "deviceInfo");

    SDeviceDescription device;
    device.name = JsonText(root, "name");
    device.deviceType = static_cast<DeviceType>(JsonInt(root, "deviceType"));
    if (IsTwainType(device.deviceType)) {
        device.protocolMajor = JsonInt(info, "ProtocolMajor");
        device.protocolMinor = JsonInt(info, "ProtocolMinor");
        device.majorNum = JsonInt(JsonMember(info, "Version"), "MajorNum");
        device.minorNum = JsonInt(JsonMember(info, "Version"), "MinorNum");
    } else if (device.deviceType == DeviceType::Wia) {
        if (const Json::Value& id = JsonMember(info, "Unique Device ID"); id.isString()) {
            device.uniqueDeviceId = id.asString();
        }
    } else if (device.deviceType == DeviceType::Ica) {
        device.uuidString = JsonText(info, "UUIDString");
        device.moduleVersion = JsonText(info, "moduleVersion");
        device.isRemote = JsonFlag(info, "isRemote");
    } else if (device.deviceType == DeviceType::Sane && JsonMember(info, "name").isString()) {
        device.name = JsonText(info, "name");
    }
    return device;
}

std::string TwainIdentityToJson(DeviceType type, const TW_IDENTITY& identity, std::string_view info) {
    const std::string_view name = FixedText(identity.ProductName);
    if (IsTwainType(type) && IsWiaSourceName(name)) type = DeviceType::WiaTwain;
    return DeviceJson(AnsiToUtf8Base64(name), /*isDefaultPrinter=*/false, type, DeviceInfoJson(type, identity, info));
}

std::string WiaDeviceToJson(std::string_view name, bool isDefaultPrinter, std::string_view description) {
    return DeviceJson(Base64EncodeString(name), isDefaultPrinter, DeviceType::Wia, description);
}

std::string AnsiToUtf8Base64(std::string_view ansi) {
    return Base64EncodeString(AnsiToUtf8String(ansi));
}
