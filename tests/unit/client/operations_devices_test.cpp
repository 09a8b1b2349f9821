/*
 * Tests the JSON that describes devices, then listing, selecting and scanning with a virtual
 * scanner. A device passes from the list, where its name is in Base64, through SelectDevice into
 * the current device, and a name, a type and a mask decide which entry is meant. The scanning
 * tests enable the source and then pump messages, since the pages arrive through the message loop
 * and not before EnableSource returns. Driver settings and file transfers come last.
 */
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/wait.h"
#include "operations_fixture.h"
#include "support/service_home.h"
#include "support/virtual_scanner.h"

namespace {

using testing::ElementsAre;

TEST(DeviceJson, ATwainSourceIsWrittenInTheFormThatPagesKnow) {
    const TW_IDENTITY identity = {1, {3, 4, 13, 1, "v"}, 2, 5, 7, "Maker", "", "wia-Caf\xE9"};
    // Twain is passed in, but the name starts with "wia-", so the type is written as 2048. The
    // name is turned from ANSI into UTF-8 before it is encoded: the byte E9 becomes C3 A9. The
    // whole text is compared, so the order of the keys and the blanks count too.
    const std::string json = TwainIdentityToJson(DeviceType::Twain, identity);
    EXPECT_EQ(json, R"({"name":"d2lhLUNhZsOp","isSystemDefaultPrinter":false,"deviceType":2048,"deviceInfo":)"
                    R"({"ProductName":"d2lhLUNhZsOp", "ProductFamily":"", "Manufacturer":"TWFrZXI=", )"
                    R"("SupportedGroups":7, "ProtocolMajor":2, "ProtocolMinor":5, )"
                    R"("Version":{"MajorNum":3, "MinorNum":4, "Language":13, "Country":1, "Info":"dg=="}}})");
    // A ready-made deviceInfo is inserted as given except for its line breaks, and here the "wia-"
    // name doesn't change the type.
    EXPECT_THAT(TwainIdentityToJson(DeviceType::Ica, identity, "\"a\":1,\r\n\"b\":2"),
                testing::EndsWith(R"("deviceType":128,"deviceInfo":{"a":1,"b":2}})"));
}

TEST(DeviceJson, TheMaskChoosesWhatMustAgree) {
    using namespace DeviceMatch;
    const auto describe = [](int type, const char* name, const char* info) {
        return ParseDeviceJson(FormatString(R"({"name":"%s","deviceType":%d,"deviceInfo":{%s}})", name, type, info));
    };
    const auto twain =
        describe(16, "a", R"("ProtocolMajor":2,"ProtocolMinor":5,"Version":{"MajorNum":3,"MinorNum":4})");
    const auto ica = describe(128, "a", R"("UUIDString":"u","moduleVersion":"1","isRemote":true)");
    const auto wia = describe(32, "a", R"("Unique Device ID":"7")");
    // The type has to agree whatever the mask says: 64 doesn't match 16 under the same name. For
    // the protocol the major number decides, so 2.1 matches 2.5 but 1.1 doesn't. A UUID that a
    // TWAIN source lacks is ignored next to the name but can't match alone. For type 256 the name
    // inside deviceInfo counts, not the outer one.
    const struct {
        SDeviceDescription target, device;
        uint32_t mask;
        bool matches;
    } cases[] = {
        {describe(16, "a", ""), twain, kName | kUuid, true},
        {describe(16, "b", ""), twain, kName, false},
        {describe(64, "a", ""), twain, kName, false},
        {describe(16, "a", ""), twain, kUuid, false},
        {describe(16, "b", R"("ProtocolMajor":2,"ProtocolMinor":1)"), twain, kProtocol, true},
        {describe(16, "a", R"("ProtocolMajor":1,"ProtocolMinor":1)"), twain, kProtocol, false},
        {describe(16, "a", R"("Version":{"MajorNum":1,"MinorNum":4})"), twain, kVersion, true},
        {describe(16, "a", R"("Version":"of the wrong kind")"), twain, kVersion, false},
        {describe(128, "a", R"("UUIDString":"u")"), ica, kName | kUuid, true},
        {describe(128, "a", R"("UUIDString":"u")"), ica, kUuid | kIsRemote, false},
        {describe(256, "x", R"("name":"inner")"), describe(256, "y", R"("name":"inner")"), kName, true},
        {describe(32, "a", R"("Unique Device ID":"7")"), wia, kName | kUniqueDeviceId, true},
        {describe(32, "a", ""), describe(32, "a", ""), kName | kUniqueDeviceId, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.target.Matches(test.device, test.mask), test.matches) << "case " << &test - cases;
    }
}

struct WatchedOperations : TestOperations {
    std::string lastInfoJson;

    // Asks for the transfer that has just ended, not for an image of the list. Each transfer
    // overwrites the text, so the last one remains.
    void OnPostTransfer() override { lastInfoJson = GetImageInfoJson(kNoImage, 0); }
};

class OperationsDevices : public testing::Test {
protected:
    OperationsDevices() {
        m_scanner.AddSource("WIA-Flatbed");
        m_operations.SetTWAINWindowHandle(m_window.get(), nullptr);
        // Without the driver's window the scan starts by itself, as no one is there to press a
        // button.
        m_operations.SetIfShowUI(false);
    }

    // "NAME TYPE" for each.
    std::vector<std::string> List(uint32_t typeMask) {
        // The list must parse strictly; value() throws on broken JSON and so fails the test.
        const Json::Value list = ParseJsonStrict(m_operations.GetDeviceList({typeMask}).json).value();
        std::vector<std::string> devices;
        for (const Json::Value& device : list) {
            devices.push_back(Base64DecodeToString(device["name"].asString()) + ' ' + device["deviceType"].asString());
        }
        return devices;
    }

    bool Select(std::string_view name, DeviceType type, uint32_t matchMask = DeviceMatch::kName) {
        return m_operations.SelectDevice({.name = Base64EncodeString(name), .deviceType = type}, matchMask);
    }

    // The order of these members matters: m_operations is declared last and destroyed first, while
    // its window and the virtual scanner still exist.
    VirtualScanner m_scanner{R"({"sheets": 2, "resolution": 50})"};
    // A message-only window is never shown but can receive messages.
    UniqueWindow m_window{::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)};
    WatchedOperations m_operations;
};

TEST_F(OperationsDevices, EachSourceIsListedOnceUnderTheTypesAskedFor) {
    EXPECT_THAT(List(16 | 2048), ElementsAre("Virtual Scanner 16", "WIA-Flatbed 2048"));
    EXPECT_THAT(List(16), ElementsAre("Virtual Scanner 16"));
    EXPECT_THAT(List(2048), ElementsAre("WIA-Flatbed 2048"));
    // Type 64 also brings in the WIA source, under its own type 2048, while type 16 alone leaves
    // it out.
    EXPECT_THAT(List(64), ElementsAre("Virtual Scanner 64", "WIA-Flatbed 2048"));
    EXPECT_THAT(List(128 | 512), ElementsAre());

    // If both types are asked for, the default source is reported under Twain.
    const auto defaultSource = m_operations.GetDeviceList({.typeMask = 16 | 64, .wantDefault = true}).defaultSource;
    ASSERT_TRUE(defaultSource);
    EXPECT_STREQ(defaultSource->identity.ProductName, "Virtual Scanner");
    EXPECT_EQ(defaultSource->type, DeviceType::Twain);
}

TEST_F(OperationsDevices, AFailingTypeEmptiesTheListOnlyWhenAskedTo) {
    ASSERT_TRUE(m_operations.OpenSourceManager());
    // This entry can't be parsed, so the WIA type fails. Without failFast it is left out, the two
    // TWAIN sources remain and no error is kept; with failFast the whole list is emptied and the
    // error stays.
    m_operations.m_WiaDeviceNames = {"{broken"};

    EXPECT_THAT(List(16 | 32 | 2048), testing::SizeIs(2));
    EXPECT_EQ(m_operations.GetErrorCode(), ErrorCode::Success);
    EXPECT_EQ(m_operations.GetDeviceList({.typeMask = 16 | 32 | 2048, .failFast = true}).json, "[]");
    EXPECT_EQ(m_operations.GetErrorCode(), ErrorCode::InvalidValue);
}

TEST_F(OperationsDevices, OnlyASuccessfulSelectionChangesTheCurrentDevice) {
    ASSERT_TRUE(Select("WIA-Flatbed", DeviceType::WiaTwain));
    EXPECT_EQ(m_operations.GetCurrentSourceName(), "WIA-Flatbed");

    // Four refusals follow: an unknown name, a mask and a type that are not accepted, and JSON
    // that is no object.
    EXPECT_TRUE(m_operations.FailedWith(Select("Unplugged", DeviceType::Twain), ErrorCode::SourceNotFound));
    EXPECT_TRUE(m_operations.FailedWith(Select("Virtual Scanner", DeviceType::Twain, 64), ErrorCode::InvalidValue));
    EXPECT_TRUE(m_operations.FailedWith(Select("Virtual Scanner", DeviceType{4096}), ErrorCode::InvalidValue));
    EXPECT_TRUE(m_operations.FailedWith(m_operations.SelectDevice("[1]", 1), ErrorCode::InvalidValue));
    // This succeeds although no such device is listed, yet the current device stays the flatbed.
    EXPECT_TRUE(Select("On the network", DeviceType::Escl));
    EXPECT_EQ(ParseDeviceJson(m_operations.GetDeviceJson()).name, Base64EncodeString("WIA-Flatbed"));
}

TEST_F(OperationsDevices, AWiaDeviceIsRememberedByItsBase64Name) {
    ASSERT_TRUE(m_operations.OpenSourceManager());
    const ServiceHome home;
    // Entries that are empty or have no name are skipped, so two of the four are listed.
    m_operations.m_WiaDeviceNames = {"", R"({"Type":1})", R"({"Name":"Desk"})", R"({"Name":"Hall"})"};
    EXPECT_THAT(List(32), ElementsAre("Desk 32", "Hall 32"));

    ASSERT_TRUE(Select("Hall", DeviceType::Wia));
    EXPECT_EQ(m_operations.GetDeviceJson(),
              R"({"name":"SGFsbA==","isSystemDefaultPrinter":false,"deviceType":32,"deviceInfo":{"Name":"Hall"}})");
    // The stored type has a numbering of its own: 32 in the device's JSON is 8 here. The name
    // stays in Base64.
    EXPECT_EQ(LoadLatestSource(), (SLatestSource{.type = 8, .name = "SGFsbA=="}));
}

TEST_F(OperationsDevices, TheHookServesASourceFromALoopThatKnowsNothingOfIt) {
    ASSERT_TRUE(m_operations.EnableSource());
    PumpMessages();
    // Two pages, because the fixture's script has two sheets; the second image has to show page 2,
    // so the order is kept.
    ASSERT_EQ(m_operations.GetImageCount(), 2);
    EXPECT_EQ(ScannedPageNumber(ViewOf(m_operations.Image(1))), 2);
}

TEST_F(OperationsDevices, ASourceThatCannotBeEnabledIsClosedAndItsErrorKept) {
    m_scanner.SetScript(R"({"sheets": 0})");
    // With no sheets the source opens but can't be enabled. Closing it afterwards must not
    // overwrite the NoMedia error.
    EXPECT_TRUE(m_operations.FailedWith(m_operations.EnableSource(), ErrorCode::NoMedia));
    EXPECT_FALSE(m_operations.IsSourceOpen());
}

TEST_F(OperationsDevices, TheDriversSettingsComeBackFromAFileOrFromBase64) {
    const TempFolder folder;
    // The file is saved at 100 and the Base64 text is taken at 150. Loading the file moves the
    // resolution back to 100, and the text then moves it to 150, so each check sees a real change.
    ASSERT_TRUE(m_operations.OpenSource() && m_operations.SetResolution(100));
    ASSERT_TRUE(m_operations.GetCustomDSData(folder / "profile"));
    ASSERT_TRUE(m_operations.SetResolution(150));
    const std::string base64 = m_operations.GetCustomDSDataEx().value();

    ASSERT_TRUE(m_operations.SetCustomDSDataFromFile(folder / "profile"));
    EXPECT_EQ(m_operations.GetResolution(), 100);
    ASSERT_TRUE(m_operations.SetCustomDSDataEx(base64));
    EXPECT_EQ(m_operations.GetResolution(), 150);
    EXPECT_TRUE(m_operations.FailedWith(m_operations.SetCustomDSDataFromFile(""), ErrorCode::CannotFindFile));
}

TEST_F(OperationsDevices, ThePathOfAFileTransferIsValidJson) {
    const TempFolder folder;
    m_scanner.SetScript(R"({"sheets": 1, "resolution": 50})");
    ASSERT_TRUE(m_operations.OpenSource() && m_operations.SetTransferMode(TWSX_FILE));
    // The file's name starts with n on purpose of the check below: an unescaped "\new.bmp" would
    // still parse, with a line break in the path, and only the comparison would notice.
    ASSERT_TRUE(m_operations.SetFileXferInfo(folder / "new.bmp", TWFF_BMP) && m_operations.EnableSource());
    PumpMessages();

    const Json::Value info = ParseJsonStrict(m_operations.lastInfoJson).value();
    EXPECT_EQ(info["path"].asString(), folder / "new.bmp");
    // The image went to a file and not into the list, so there is no ID to report.
    EXPECT_FALSE(info.isMember("imageId"));
}

}  // namespace
