// The link of the client chain that offers the common capabilities of the open source as named scan properties.
//
// A getter gives nothing, and a setter false, when the source is not open or refuses; the error code tells why. All
// of them go through the session's one capability work area, so none may run beside another capability operation.
#pragma once

#include <cstdint>
#include <optional>

#include "imageio/image_operator.h"

enum class DeviceClass : uint32_t {
    Camera = 1,
    Flatbed = 2,
    FlatbedAndAutoFeeder = 3,
    AutoFeeder = 4,
    FlatbedAndFeeder = 5,
    Feeder = 6,
};

class CTwainOperateWrapper : public CImageOperator {
public:
    CTwainOperateWrapper() : CImageOperator(/*showProgressBar=*/true) {}

    std::optional<uint16_t> GetBitDepth() { return GetWord(ICAP_BITDEPTH); }
    bool SetBitDepth(int16_t bits) { return CapSetOneValue(ICAP_BITDEPTH, bits); }
    // TWSS_...
    std::optional<uint16_t> GetPageSize() { return GetWord(ICAP_SUPPORTEDSIZES); }
    bool SetPageSize(int16_t size) { return CapSetOneValue(ICAP_SUPPORTEDSIZES, size); }
    // TWPF_...
    std::optional<uint16_t> GetPixelFlavor() { return GetWord(ICAP_PIXELFLAVOR); }
    bool SetPixelFlavor(int16_t flavor) { return CapSetOneValue(ICAP_PIXELFLAVOR, flavor); }
    // TWPT_...
    std::optional<uint16_t> GetPixelType() { return GetWord(ICAP_PIXELTYPE); }
    bool SetPixelType(int16_t type) { return CapSetOneValue(ICAP_PIXELTYPE, type); }
    // TWUN_...
    std::optional<uint16_t> GetUnit() { return GetWord(ICAP_UNITS); }
    bool SetUnit(int16_t unit) { return CapSetOneValue(ICAP_UNITS, unit); }
    // -1 is as many pages as there are.
    std::optional<int16_t> GetXferCount();
    bool SetXferCount(int16_t count) { return CapSetOneValue(CAP_XFERCOUNT, count); }
    // TWDX_...
    std::optional<uint32_t> GetDuplex();

    std::optional<float> GetBrightness() { return GetReal(ICAP_BRIGHTNESS); }
    bool SetBrightness(float value) { return CapSetOneValue(ICAP_BRIGHTNESS, value); }
    std::optional<float> GetContrast() { return GetReal(ICAP_CONTRAST); }
    bool SetContrast(float value) { return CapSetOneValue(ICAP_CONTRAST, value); }
    // Reads the horizontal resolution and sets both.
    std::optional<float> GetResolution() { return GetReal(ICAP_XRESOLUTION); }
    bool SetResolution(float dpi);

    std::optional<bool> GetIfAutoBright() { return GetFlag(ICAP_AUTOBRIGHT); }
    bool SetIfAutoBright(bool on) { return CapSetOneValue(ICAP_AUTOBRIGHT, on); }
    std::optional<bool> GetIfAutoDiscardBlankpages();
    bool SetIfAutoDiscardBlankpages(bool on);
    std::optional<bool> GetIfAutoFeed() { return GetFlag(CAP_AUTOFEED); }
    bool SetIfAutoFeed(bool on) { return CapSetOneValue(CAP_AUTOFEED, on); }
    std::optional<bool> GetIfAutoScan() { return GetFlag(CAP_AUTOSCAN); }
    bool SetIfAutoScan(bool on) { return CapSetOneValue(CAP_AUTOSCAN, on); }
    std::optional<bool> GetIfAutomaticBorderDetection() { return GetFlag(ICAP_AUTOMATICBORDERDETECTION); }
    bool SetIfAutomaticBorderDetection(bool on) { return CapSetOneValue(ICAP_AUTOMATICBORDERDETECTION, on); }
    std::optional<bool> GetIfAutomaticDeskew() { return GetFlag(ICAP_AUTOMATICDESKEW); }
    bool SetIfAutomaticDeskew(bool on) { return CapSetOneValue(ICAP_AUTOMATICDESKEW, on); }
    std::optional<bool> GetIfDuplexEnabled() { return GetFlag(CAP_DUPLEXENABLED); }
    bool SetIfDuplexEnabled(bool on) { return CapSetOneValue(CAP_DUPLEXENABLED, on); }
    std::optional<bool> GetIfFeederEnabled() { return GetFlag(CAP_FEEDERENABLED); }
    bool SetIfFeederEnabled(bool on) { return CapSetOneValue(CAP_FEEDERENABLED, on); }
    std::optional<bool> GetIfShowIndicator() { return GetFlag(CAP_INDICATORS); }
    bool SetIfShowIndicator(bool on) { return CapSetOneValue(CAP_INDICATORS, on); }

    std::optional<bool> GetIfDeviceOnline() { return GetFlag(CAP_DEVICEONLINE); }
    std::optional<bool> GetIfFeederLoaded() { return GetFlag(CAP_FEEDERLOADED); }
    std::optional<bool> GetIfPaperDetectable() { return GetFlag(CAP_PAPERDETECTABLE); }
    std::optional<bool> GetIfUIControllable() { return GetFlag(CAP_UICONTROLLABLE); }

    bool FeedPage() { return CapSetOneValue(CAP_FEEDPAGE, true); }
    bool RewindPage() { return CapSetOneValue(CAP_REWINDPAGE, true); }

    // Finds out by trying settings, which it puts back. The error code is that of the last try.
    DeviceClass DetectDeviceType();

    // Sets a numeric capability in whichever container the source takes.
    bool CapSetOneValue(TW_UINT16 cap, double value);

private:
    std::optional<uint16_t> GetWord(TW_UINT16 cap);
    std::optional<float> GetReal(TW_UINT16 cap);
    std::optional<bool> GetFlag(TW_UINT16 cap);
    bool SendSingleValue(double value);
    bool SendEnumeration(double value);
    bool IsCameraLike();
};
