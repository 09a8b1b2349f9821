#include "twain/properties/operate_wrapper.h"

#include <algorithm>
#include <span>

#include "twain/cap_container.h"

namespace {

template <class Integer>
std::optional<Integer> Truncated(std::optional<double> value) {
    if (!value) return std::nullopt;
    return static_cast<Integer>(ToItemBits(*value));
}

}  // namespace

std::optional<uint16_t> CTwainOperateWrapper::GetWord(TW_UINT16 cap) {
    return Truncated<uint16_t>(CapGetCurrentValue(cap));
}

std::optional<float> CTwainOperateWrapper::GetReal(TW_UINT16 cap) {
    return CapGetCurrentValue(cap);
}

std::optional<bool> CTwainOperateWrapper::GetFlag(TW_UINT16 cap) {
    const std::optional<double> value = CapGetCurrentValue(cap);
    if (!value) return std::nullopt;
    return *value != 0;
}

std::optional<int16_t> CTwainOperateWrapper::GetXferCount() {
    if (!SetCapability(CAP_XFERCOUNT) || !CapGetCurrent()) return std::nullopt;
    return Truncated<int16_t>(CapWorkArea().value);
}

std::optional<uint32_t> CTwainOperateWrapper::GetDuplex() {
    return Truncated<uint32_t>(CapGetCurrentValue(CAP_DUPLEX));
}

bool CTwainOperateWrapper::SetResolution(float dpi) {
    return CapSetOneValue(ICAP_XRESOLUTION, dpi) && CapSetOneValue(ICAP_YRESOLUTION, dpi);
}

std::optional<bool> CTwainOperateWrapper::GetIfAutoDiscardBlankpages() {
    const std::optional<double> value = CapGetCurrentValue(ICAP_AUTODISCARDBLANKPAGES);
    if (!value) return std::nullopt;
    return *value == TWBP_AUTO;
}

bool CTwainOperateWrapper::SetIfAutoDiscardBlankpages(bool on) {
    return SetCapability(ICAP_AUTODISCARDBLANKPAGES) && SendSingleValue(on ? TWBP_AUTO : TWBP_DISABLE);
}

// A single value sets the current one and leaves the source its choices, whatever the driver's bitness. A driver that
// insists on the container that it answers with gets that after it has refused the single value; its refusal of that
// is the one recorded.
bool CTwainOperateWrapper::CapSetOneValue(TW_UINT16 cap, double value) {
    if (!SetCapability(cap)) return false;
    if (SendSingleValue(value)) return true;
    const ErrorCode refusal = GetErrorCode();
    if (!CapGet()) return Fail(refusal);

    CCapWorkArea& area = CapWorkArea();
    if (area.conType == TWON_ENUMERATION) return SendEnumeration(value);
    if (area.conType != TWON_RANGE) return Fail(refusal);
    area.range.currentValue = value;
    return CapSetRouted();
}

bool CTwainOperateWrapper::SendSingleValue(double value) {
    CapWorkArea().conType = TWON_ONEVALUE;
    CapWorkArea().value = value;
    return CapSetRouted();
}

// Sends back the enumeration that the source answered with, with another current item.
bool CTwainOperateWrapper::SendEnumeration(double value) {
    CCapWorkArea& area = CapWorkArea();
    area.conType = TWON_ENUMERATION;
    const std::span items(area.Items().values, area.ItemCount());
    const auto found = std::ranges::find(items, value);
    if (found == items.end()) return Fail(ErrorCode::ValueOutOfRange);
    area.enumeration.currentIndex = static_cast<uint32_t>(found - items.begin());
    return CapSetRouted();
}

// A camera has a preview or a set of pictures, or at least knows nothing of inches.
bool CTwainOperateWrapper::IsCameraLike() {
    if (GetFlag(CAP_CAMERAPREVIEWUI).value_or(false) || GetFlag(ICAP_IMAGEDATASET).value_or(false)) return true;
    const uint16_t unit = GetUnit().value_or(TWUN_INCHES);
    if (unit == TWON_DONTCARE16 || !CapSetOneValue(ICAP_UNITS, TWUN_INCHES)) return true;
    CapSetOneValue(ICAP_UNITS, unit);
    return false;
}

DeviceClass CTwainOperateWrapper::DetectDeviceType() {
    if (IsCameraLike()) return DeviceClass::Camera;

    const std::optional<bool> feederWasOn = GetIfFeederEnabled();
    const bool feedsItself = GetIfAutoFeed().has_value();
    const bool hasFeeder = SetIfFeederEnabled(true);
    const bool hasFlatbed = SetIfFeederEnabled(false);
    SetIfFeederEnabled(feederWasOn.value_or(false));

    if (!feederWasOn.has_value() || !hasFeeder) return DeviceClass::Flatbed;
    if (hasFlatbed) return feedsItself ? DeviceClass::FlatbedAndAutoFeeder : DeviceClass::FlatbedAndFeeder;
    return feedsItself ? DeviceClass::AutoFeeder : DeviceClass::Feeder;
}
