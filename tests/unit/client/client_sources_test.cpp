/*
 * Tests how a client picks, opens and switches its source, with a virtual scanner in place of real
 * drivers. The source used last is stored outside the client, and OpenSource and
 * SelectLatestSource fall back on it when no usable device is set. Network scanners are instead
 * offered to the subscribers of an event. The last test follows a file that the scanner writes
 * itself until the page may read it.
 */
#include "foundation/base64.h"
#include "support/virtual_scanner.h"
#include "test_client.h"

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

namespace {

class ClientSources : public ClientTest {
protected:
    ClientSources() {
        m_home.Install(kTwainManagerFile);
        m_scanner.AddSource("Another Scanner");
    }
    // The client belongs to the base class and outlives m_scanner, so the manager is closed here
    // while the virtual scanner still exists.
    ~ClientSources() override { m_client.CloseSourceManager(); }

    VirtualScanner m_scanner;
};

}  // namespace

TEST_F(ClientSources, OpeningWithoutAChoiceTakesTheSourceThatWasUsedLast) {
    m_scanner.AddSource("Numériseur");
    for (const std::string name : {"Virtual Scanner", "Numériseur", "Another Scanner"}) {
        SaveLatestSource(SourceType::kTwain, Base64EncodeString(name));
        // A device without a type is no choice, so the stored source is opened. Its name is stored
        // in Base64, which carries the accented one through unharmed.
        m_client.SetDeviceJson(R"({"name": "without a type"})");
        ASSERT_TRUE(m_client.OpenSource()) << m_client.Error();
        EXPECT_EQ(m_client.GetCurrentSourceName(), name);
        EXPECT_EQ(m_client.GetDataSourceStatus(), DataSourceStatus::Open);
        m_client.CloseSource();
    }
    EXPECT_EQ(m_client.GetDataSourceStatus(), DataSourceStatus::Closed);
}

TEST_F(ClientSources, TheDefaultSourceStandsInForOneThatIsGone) {
    const std::string defaultName = m_client.GetDefaultSourceName();
    // No installed source has this name, so the selection ends at the default one.
    SaveLatestSource(SourceType::kTwain, Base64EncodeString("Sold"));
    ASSERT_TRUE(m_client.SelectLatestSource()) << m_client.Error();
    EXPECT_EQ(ParseDeviceJson(m_client.GetDeviceJson()).name, Base64EncodeString(defaultName));
}

TEST_F(ClientSources, ANetworkScannerIsTheSubscribersToSelect) {
    SaveLatestSource(SourceType::kEscl, "name", Base64EncodeString("uuid"));
    Raised<CTwainClient::SSourceSelectParams> offers(m_client.m_evtSourceSelect);
    // Without an answer the offer stays at 0 and no device is set, yet the call succeeds. The UUID
    // reaches the subscriber decoded.
    EXPECT_TRUE(m_client.SelectLatestSource());
    EXPECT_THAT(offers, ElementsAre(FieldsAre("name", "uuid", 0)));
    EXPECT_THAT(m_client.GetDeviceJson(), IsEmpty());

    // The offer is passed by reference: the handler's 1 is what makes the client take the device.
    m_client.m_evtSourceSelect += {this, [](CTwainClient::SSourceSelectParams& offer) { offer.answer = 1; }};
    EXPECT_TRUE(m_client.SelectLatestSource());
    EXPECT_NE(ParseDeviceJson(m_client.GetDeviceJson()).deviceType, DeviceType::None);

    // Such a device can be selected but not opened here.
    m_client.SetDeviceJson(R"({"name": "bmFtZQ==", "deviceType": 512})");
    EXPECT_FALSE(m_client.OpenSource());
    EXPECT_EQ(m_client.Error(), -1009);
}

TEST_F(ClientSources, TheApplicationsIdentityIsFixedWhileTheManagerIsOpen) {
    m_client.SetManufacturer("before");
    ASSERT_TRUE(m_client.OpenSourceManager());
    // An open manager already knows the identity, so the setter changes nothing.
    m_client.SetManufacturer("during");
    EXPECT_EQ(m_client.GetManufacturer(), "before");
}

TEST_F(ClientSources, SwitchingTheDriverOpensTheManagerAnewAndRefusesUnknownTypes) {
    ASSERT_TRUE(m_client.OpenSource());
    // Asking for the type in use is no switch and keeps the source open. An unknown type is
    // refused before anything is closed, so the source survives that too.
    EXPECT_TRUE(m_client.SetImageCaptureDriverType(m_client.GetDriverType()));
    EXPECT_FALSE(m_client.SetImageCaptureDriverType(TwainDriverType{3}));
    EXPECT_EQ(m_client.Error(), -1034);
    EXPECT_TRUE(m_client.IsSourceOpen());

    // The starting type is not assumed, so the switch is a real one in either case.
    const bool is64 = m_client.GetDriverType() == TwainDriverType::Twain64;
    const TwainDriverType other = is64 ? TwainDriverType::Twain : TwainDriverType::Twain64;
    EXPECT_TRUE(m_client.SetImageCaptureDriverType(other)) << m_client.Error();
    EXPECT_EQ(m_client.GetDriverType(), other);
    EXPECT_TRUE(m_client.IsSourceManagerOpen());
    EXPECT_FALSE(m_client.IsSourceOpen());
}

TEST_F(ClientSources, ThePageMayReadTheFileThatTheScannerWrote) {
    const TempFolder scans;  // the scanner may write no page into the home
    const std::string path = scans.Path() + "\\page.bmp";
    ASSERT_TRUE(m_client.OpenSource() && m_client.SetFileXferInfo(path, TWFF_BMP)) << m_client.Error();
    // Naming the file for the transfer is not enough. The path is vouched for once the transfer is
    // reported, which is done by hand below without a scan.
    EXPECT_FALSE(m_client.FileIsInWhiteList(path));

    Raised<std::string> files(m_client.m_evtLocalFileSelected);
    Raised<std::string> pages(m_client.m_evtPostTransferAsync);
    m_client.OnTransferFileInfo(kNoImage, 0);
    EXPECT_TRUE(m_client.FileIsInWhiteList(path));
    EXPECT_THAT(files, ElementsAre(path));
    EXPECT_THAT(pages, ElementsAre(testing::StartsWith(R"({"path":)")));
}
