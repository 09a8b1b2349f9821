/*
 * Drives the TWAIN client against a virtual scanner whose abilities each test picks with a JSON
 * script. Open gives the scanner its script and then reopens the source, so that what follows
 * meets a source with those abilities. The tests set properties through the client and read them
 * back through it, or look at what the scanner traced.
 */
#include "twain/properties/operate_wrapper.h"

#include <gmock/gmock.h>

#include "support/virtual_scanner.h"

using namespace testing;

namespace {

struct ScanProperties : Test {
    // A failed assertion returns from Open alone, so the calling test still goes on to its own
    // checks.
    void Open(std::string_view script) {
        scanner.SetScript(script);
        ASSERT_TRUE(client.CloseSource() && client.OpenSource());
    }

    VirtualScanner scanner;
    CTwainOperateWrapper client;
};

}  // namespace

TEST_F(ScanProperties, AreSetInWhicheverContainerTheSourceTakes) {
    for (const char* script : {"{}", R"({"ownContainersOnly": true})"}) {
        SCOPED_TRACE(script);
        Open(script);
        EXPECT_EQ(client.GetXferCount(), -1);
        EXPECT_TRUE(client.SetPixelType(TWPT_GRAY) && client.SetResolution(150) && client.SetContrast(-40));
        EXPECT_TRUE(client.SetIfDuplexEnabled(true) && client.SetIfAutoDiscardBlankpages(true));

        // Nothing sets the depth itself: 8 bits follow from the grey pixel type.
        EXPECT_EQ(client.GetBitDepth(), 8);
        EXPECT_EQ(client.GetResolution(), 150);
        // SetResolution is the one resolution call made, so this shows that it reaches the
        // vertical axis too.
        EXPECT_EQ(client.CapGetCurrentValue(ICAP_YRESOLUTION), 150);
        EXPECT_EQ(client.GetContrast(), -40);
        EXPECT_EQ(client.GetIfDuplexEnabled(), true);
        EXPECT_EQ(client.GetIfAutoDiscardBlankpages(), true);
        EXPECT_EQ(client.GetDuplex(), TWDX_1PASSDUPLEX);
    }
}

TEST_F(ScanProperties, ARefusalChangesNothingElse) {
    // No source has been opened yet, so the getter has no value to give and leaves a sequence
    // error.
    EXPECT_EQ(client.GetPixelType(), std::nullopt);
    EXPECT_EQ(client.GetErrorCode(), ErrorCode::SequenceError);

    Open(R"({"unsupported": [4376], "trace": true})");
    EXPECT_FALSE(client.SetResolution(300));
    // Still 200 and not 300: a resolution refused in part is not left half set.
    EXPECT_EQ(client.CapGetCurrentValue(ICAP_YRESOLUTION), 200);
    EXPECT_FALSE(client.SetPixelType(TWPT_CMYK));
    EXPECT_EQ(client.GetErrorCode(), ErrorCode::ValueOutOfRange);
    EXPECT_THAT(scanner.Trace(), Contains("CAPABILITY SET 0x0101 ONEVALUE").Times(1));
}

TEST_F(ScanProperties, TheDeviceClassIsFoundWithoutChangingSettings) {
    const std::pair<const char*, DeviceClass> cases[] = {
        {R"({"unsupported": [258]})", DeviceClass::Camera},
        {R"({"unsupported": [4098]})", DeviceClass::Flatbed},
        {R"({"flatbed": false})", DeviceClass::AutoFeeder},
        {R"({"flatbed": false, "unsupported": [4103]})", DeviceClass::Feeder},
        {R"({"unsupported": [4103]})", DeviceClass::FlatbedAndFeeder},
        {"{}", DeviceClass::FlatbedAndAutoFeeder},
    };
    for (const auto& [script, expected] : cases) {
        Open(script);
        client.SetUnit(TWUN_CENTIMETERS);
        EXPECT_EQ(client.DetectDeviceType(), expected) << script;
    }
    // Read after the loop, so from the source of the last script, whose detection must have left
    // both settings alone.
    EXPECT_EQ(client.GetUnit(), TWUN_CENTIMETERS);
    EXPECT_EQ(client.GetIfFeederEnabled(), true);
}
