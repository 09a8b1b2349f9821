// The JSON by which pages name a device: the lists hand it out, and a selection takes it back. Its form, down to the
// blanks, is what pages know. Names and the texts of an identity are Base64 of their UTF-8.
#pragma once

#include <corvantis/twain.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "twain/twain_base.h"

// Single bits, which combine into the mask of a listing.
enum class DeviceType : uint32_t {
    None = 0,
    Twain = 16,
    Wia = 32,
    Twain64 = 64,
    Ica = 128,   // described by "UUIDString", "moduleVersion" and "isRemote"
    Sane = 256,  // described by a "name" of its own
    Escl = 512,
    WifiDirect = 1024,
    WiaTwain = 2048,  // a TWAIN source whose name begins with "WIA-"
};

constexpr bool HasDeviceType(uint32_t mask, DeviceType type) {
    return (mask & ToInt(type)) != 0;
}

// Which fields of a description must agree with a device for it to be selected.
namespace DeviceMatch {
inline constexpr uint32_t kName = 1;
inline constexpr uint32_t kVersion = 2;   // its major or its minor number
inline constexpr uint32_t kProtocol = 4;  // likewise
inline constexpr uint32_t kUuid = 8;
inline constexpr uint32_t kModuleVersion = 16;
inline constexpr uint32_t kIsRemote = 32;
inline constexpr uint32_t kUniqueDeviceId = 64;  // of a WIA device; does not do alone
}  // namespace DeviceMatch

// The kinds of driver, as the configuration stores them with the latest source. A session takes those that are also a
// TwainDriverType.
namespace SourceType {
inline constexpr uint32_t kTwain = ToInt(TwainDriverType::Twain);
inline constexpr uint32_t kWiaTwain = 2;
inline constexpr uint32_t kIcaOrSane = 3;
inline constexpr uint32_t kTwain64 = ToInt(TwainDriverType::Twain64);
inline constexpr uint32_t kEscl = 7;
inline constexpr uint32_t kWia = 8;
}  // namespace SourceType

// None, or nothing, where there is no counterpart.
DeviceType GetDeviceTypeOfDriver(uint32_t sourceType);
std::optional<uint32_t> GetDriverTypeOfDevice(DeviceType type);

struct SDeviceDescription {
    std::string name;  // Base64
    DeviceType deviceType = DeviceType::None;
    uint32_t protocolMajor = 0;
    uint32_t protocolMinor = 0;
    uint32_t majorNum = 0;
    uint32_t minorNum = 0;
    std::string uuidString;
    std::string moduleVersion;
    bool isRemote = false;
    std::optional<std::string> uniqueDeviceId;

    // Whether that device is the one described here, going by the DeviceMatch fields of the mask.
    bool Matches(const SDeviceDescription& device, uint32_t matchMask) const;
};

// Never fails: what is missing or of the wrong kind stays empty.
SDeviceDescription ParseDeviceJson(std::string_view json);

// `info` is what describes the types that are not TWAIN's.
std::string TwainIdentityToJson(DeviceType type, const TW_IDENTITY& identity, std::string_view info = {});
// `description` is the JSON object of the device's WIA properties, and `name` the "Name" in it.
std::string WiaDeviceToJson(std::string_view name, bool isDefaultPrinter, std::string_view description);

std::string AnsiToUtf8Base64(std::string_view ansi);
