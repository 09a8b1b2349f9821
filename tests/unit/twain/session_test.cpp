/*
 * Checks a TWAIN session against a scripted virtual scanner: how sources are listed, selected and
 * opened, and how state travels between two sessions as byte records. A RemoteSession saves a
 * request, its worker loads it, runs the operation and saves a reply, and the session loads that
 * reply. The record tests call the same save and load functions directly, so that they can
 * measure, cut or overwrite the bytes in between. The last tests settle which file name a reply
 * may claim for a transfer.
 */
#include "foundation/mem_buffer.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "support/service_home.h"
#include "support/temp_folder.h"
#include "test_session.h"
#include "twain/xfer_file_name.h"

using namespace testing;

namespace {

constexpr size_t kIdentity = 172;  // bytes in a record

// The product name is fixed-size ANSI text, so it is converted before it is compared with UTF-8
// literals such as "Numériseur".
std::string NameOf(const TW_IDENTITY& source) {
    return AnsiToUtf8String(FixedText(source.ProductName));
}

std::vector<std::string> SourceNames(CTwainBase& session) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < session.GetSourceCount(); ++i) {
        names.push_back(NameOf(session.GetSourceIdentityByIndex(i)->identity));
    }
    return names;
}

// Reading the header leaves the position just behind it, which is the header's size. value()
// throws if the header is not accepted, so a bad record cannot pass for one with a short header.
size_t HeaderSize(ByteView record) {
    CMemBuffer buffer(record);
    ReadCopyHeader(buffer).value();
    return buffer.GetPosition();
}

// The record's first bytes, with a header that agrees.
GlobalBlock Cut(ByteView record, size_t size) {
    // `size` counts the header too and must not exceed the record, as first() requires.
    CMemBuffer buffer;
    buffer.Write(record.first(size));
    // Brings the size in the header into line with the shortened record. Without this the loader
    // could refuse the record for its size alone, and the missing fields would never be tested.
    WriteCopySize(buffer);
    return buffer.Detach();
}

// Members are destroyed in reverse order, so the session goes first, while the scanner and the
// home still exist.
struct Sources : Test {
    Sources() {
        scanner.AddSource("Numériseur");
        scanner.AddSource("WIA-Flatbed");
    }

    ServiceHome home;
    VirtualScanner scanner;
    RemoteSession session;
};

}  // namespace

TEST_F(Sources, AreListedThroughTheFilter) {
    // "Virtual Scanner" comes with the scanner, beside the two that the fixture adds. The indexes
    // in the next test rest on this order: 0 is "Numériseur" and 2 is "WIA-Flatbed".
    EXPECT_THAT(SourceNames(session), ElementsAre("Numériseur", "Virtual Scanner", "WIA-Flatbed"));
    EXPECT_EQ(NameOf(session.GetDefaultSourceIdentity()), "Numériseur");

    ASSERT_TRUE(session.SetImageCaptureDriverType(TwainDriverType::Twain, SourceFilter::kHideNonWia));
    EXPECT_THAT(SourceNames(session), ElementsAre("WIA-Flatbed"));
    // With the filter value 3 no source is left for Twain, so opening finds none, while the same
    // value lists all three for Twain64.
    ASSERT_TRUE(session.SetImageCaptureDriverType(TwainDriverType::Twain, 3));
    EXPECT_FALSE(session.OpenSource());
    EXPECT_EQ(session.GetErrorCode(), ErrorCode::SourceNotFound);
    ASSERT_TRUE(session.SetImageCaptureDriverType(TwainDriverType::Twain64, 3));
    EXPECT_EQ(session.GetSourceCount(), 3);
    EXPECT_FALSE(session.SetImageCaptureDriverType(TwainDriverType{3}, 0));
}

TEST_F(Sources, TheSelectedOneIsOpenedAndRemembered) {
    ASSERT_TRUE(session.SelectSourceByIndex(0));
    // Selecting is enough to be remembered; the source has not been opened yet.
    EXPECT_THAT(session.GetLatestSourceName(), FieldsAre("Numériseur", 0));

    ASSERT_TRUE(session.SelectSourceByIndex(2) && session.OpenSource());
    EXPECT_EQ(NameOf(session.GetSourceIdentity()), "WIA-Flatbed");
    EXPECT_THAT(session.GetLatestSourceName(), FieldsAre("WIA-Flatbed", 2));

    // The nearest values outside the valid range of 0 to 2.
    for (const int index : {-1, 3}) {
        EXPECT_FALSE(session.SelectSourceByIndex(index));
        EXPECT_EQ(session.GetErrorCode(), ErrorCode::InvalidIndex);
    }

    // A source picked in the dialog is remembered with index 0, although "Virtual Scanner" stands
    // at 1 in the list. It is remembered before it is opened, so the failure to open does not undo
    // the selection.
    scanner.SetScript(R"({"userSelects": "Virtual Scanner", "fault": {"kind": "offline"}})");
    ASSERT_TRUE(session.SelectSource());
    EXPECT_THAT(session.GetLatestSourceName(), FieldsAre("Virtual Scanner", 0));
    EXPECT_FALSE(session.OpenSource());
    EXPECT_EQ(session.GetErrorCode(), ErrorCode::DeviceOffline);

    scanner.SetScript(R"({"userSelects": "none of them"})");
    EXPECT_FALSE(session.SelectSource());
}

TEST(Routing, ARefusalKeepsItsErrorAndOnlyKnownOperationsRun) {
    struct BusySession : CTwainBase {
        RouteResult DoOperationInNewProcess(MemberId, bool) override { return RouteResult::Refused; }
    } busy;
    // Set before the call, because a refused operation must leave both codes as it found them.
    busy.SetErrorCode(ErrorCode{TWCC_NODS}, 5);
    EXPECT_FALSE(busy.OpenSourceManager());
    EXPECT_EQ(busy.GetErrorCode(), ErrorCode::SourceNotFound);
    EXPECT_EQ(busy.GetSubErrorCode(), 5);

    CTwainBase worker;
    // nullopt means that the operation is not one that may be run this way. false means that it
    // ran and failed, here because no source is open.
    EXPECT_EQ(worker.RunRoutedOperation(MemberId::LoadImage), std::nullopt);
    EXPECT_EQ(worker.RunRoutedOperation(MemberId::CapReset), false);
    EXPECT_EQ(worker.GetErrorCode(), ErrorCode::SequenceError);
}

TEST(StateRecords, AReplyCarriesWhatTheSourceSaidAboutThePage) {
    // The second barcode has a zero byte in its text, so the expected value below is built with an
    // explicit length of 3.
    const VirtualScanner scanner(Script(R"("sheets": 2, "barcodes": ["INV-1", "a\u0000b"], "magneticData": "t1234t")"));
    RemoteSession service;
    using namespace TransferOption;
    for (const uint32_t items : {kShortExtInfo, kFullExtInfo, kSupportedExtInfo}) {
        service.SetTransferOptions(kKeepImageInfo | kExtImageInfo | items);
        ASSERT_TRUE(service.EnableSource());
        // The worker does the scanning, so its own messages must be pumped before its state is
        // saved. Both sheets have gone through by then, and the reply describes page 2.
        service.worker.Pump();
        ASSERT_TRUE(service.LoadTwainBaseforClient(service.worker.SaveTwainBaseforClient(2)));

        // 8.27 inches at the script's 100 dots per inch.
        EXPECT_EQ(service.GetLastImageInfo().imageWidth, 827);
        EXPECT_EQ(service.GetLastImageLayout().pageNumber, 2u);
        // Taking the information also empties the session's own copy, as the last check in this
        // loop shows.
        const SExtImageInfo info = service.TakeExtImageInfo();
        EXPECT_EQ(info, service.worker.GetExtImageInfo());
        EXPECT_THAT(info.barcodes, ElementsAre(FieldsAre(100, 200, TWBT_CODE128, 100, 0, 5, "INV-1"),
                                               FieldsAre(100, 400, TWBT_CODE128, 100, 0, 3, std::string("a\0b", 3))));
        EXPECT_EQ(info.magData, "t1234t");
        EXPECT_EQ(info.magType, TWMD_MICR);
        EXPECT_THAT(info.others, Contains(SExtInfoItem{"TWEI_PAGENUMBER", ExtInfoKind::Integers, {2}}));
        EXPECT_THAT(service.GetExtImageInfo().others, IsEmpty());
    }
}

TEST(StateRecords, HaveTheSizesThatAPeerExpects) {
    // The sizes are written as numbers and not with sizeof, so that a structure that changes its
    // layout fails here before two ends disagree about the bytes.
    constexpr size_t kShared = 3 * kIdentity + 16 + 260 + 4;
    // Each of the 1000 item slots takes 8 + 16 + 260 = 284 bytes, and all 284000 are written even
    // for a session without any items. The 128 places of the source list in the reply are likewise
    // always there.
    constexpr size_t kWorkArea = 1000 * (8 + 16 + 260) + 8 + 260 + 16 + 6 + 44 + 6 + 14;
    CTwainBase session;
    const GlobalBlock request = session.SaveTwainBaseforServer();
    const GlobalBlock reply = session.SaveTwainBaseforClient(1);
    EXPECT_EQ(request.size() - HeaderSize(request), 16 + kShared + kWorkArea + 30 + 28 + 36);
    EXPECT_EQ(reply.size() - HeaderSize(reply), 2 + kShared + 28 + 44 + kWorkArea + 16 + 128 * kIdentity + 74 + 20);
}

TEST(StateRecords, AnOlderRequestLoadsAndADamagedOneDoesNot) {
    TestSession service;
    TestSession worker;
    service.SetSessionTimeout(SessionTimeout::EnumSource, 700);
    service.m_bShowUI = true;
    const GlobalBlock request = service.SaveTwainBaseforServer();
    // The last 60 bytes may be missing as a whole, but not in part. The session timeouts are among
    // them, so the shortened request leaves the timeout at 0, while m_bShowUI comes earlier and
    // arrives.
    constexpr size_t kOptionalFields = 60;

    ASSERT_TRUE(worker.LoadTwainBaseforServer(Cut(request, request.size() - kOptionalFields)));
    EXPECT_TRUE(worker.m_bShowUI);
    EXPECT_EQ(worker.GetSessionTimeout(SessionTimeout::EnumSource), 0u);
    // One byte more is gone, so a required field is incomplete.
    EXPECT_FALSE(worker.LoadTwainBaseforServer(Cut(request, request.size() - kOptionalFields - 1)));
    EXPECT_FALSE(worker.LoadTwainBaseforServer(Cut(request, request.size() - 1)));
    // Cut at a permitted place, but the header still states the full size.
    EXPECT_FALSE(worker.LoadTwainBaseforServer(request.bytes().first(request.size() - kOptionalFields)));

    // The major version is text and not a number. It does not become 9: the worker ends with 2,
    // while the minor version of 1 is taken over.
    service.SetIdentityJson(R"({"protocolMinor": 1, "protocolMajor": "9"})");
    ASSERT_TRUE(worker.LoadTwainBaseforServer(service.SaveTwainBaseforServer()));
    EXPECT_EQ(worker.GetSessionTimeout(SessionTimeout::EnumSource), 700u);
    EXPECT_EQ(worker.m_AppIdentity.ProtocolMajor, 2);
    EXPECT_EQ(worker.m_AppIdentity.ProtocolMinor, 1);
}

TEST(StateRecords, AReplyFullOfFalseCountsHarmsNothing) {
    CTwainBase service;
    const GlobalBlock reply = service.SaveTwainBaseforClient(1);
    // Everything from the work area's headers to the source count, and everything after the source list.
    constexpr size_t kTail = 98;
    const size_t sourceList = reply.size() - kTail - 128 * kIdentity;
    // Damages two stretches of 98 bytes, one that ends where the source list begins and one that
    // ends with the record.
    for (const size_t end : {sourceList, reply.size()}) {
        // Steps of 2 with writes of 4 bytes overlap, so a 32-bit field at any even offset is at
        // some point set to 0xFFFFFFFF as a whole.
        for (size_t offset = end - kTail; offset + 4 <= end; offset += 2) {
            // A fresh copy each time, so that the damage does not add up.
            GlobalBlock damaged = reply.Clone();
            std::fill_n(damaged.data() + offset, 4, 0xFF);
            service.LoadTwainBaseforClient(damaged);
            // Whatever was loaded, it can be written again and is no larger than a reply should be.
            EXPECT_LE(service.CapWorkArea().ItemCount(), kMaxCapItems);
            EXPECT_EQ(service.SaveTwainBaseforClient(1).size(), reply.size()) << offset;
        }
    }
}

// A worker that a driver or a file has taken over may name any file as the one that its source wrote.
TEST(StateRecords, AReplyNamesNoFileButOneThatTheServiceNamedForTheTransfer) {
    const ServiceHome home;
    const VirtualScanner scanner(Script());
    const TempFolder files;
    RemoteSession service;
    ASSERT_TRUE(service.OpenSource() && service.SetTransferMode(TWSX_FILE));
    // The number takes the place of the brackets and the format adds the extension, so the first
    // transfer is page1.bmp.
    ASSERT_TRUE(service.SetFileXferInfo(files / "page<>", TWFF_BMP)) << service.GetErrorText();
    const std::string first = GetCanonicalPath(files / "page1.bmp");
    EXPECT_EQ(service.GetXferFileName(), first);

    // The worker's template, which its reply carries too, does not take the place of the service's.
    ASSERT_TRUE(service.worker.SetFileXferInfo(files / "elsewhere\\page<>", TWFF_BMP));
    EXPECT_FALSE(service.LoadTwainBaseforClient(service.worker.SaveTwainBaseforClient(2)));
    EXPECT_EQ(service.GetXferFileName(), first);

    // Nor does a count of its own: the service counts the transfers, and the worker names a file of another one, as an
    // earlier scan's, that the template gives the number that the worker has come to.
    ASSERT_TRUE(service.worker.SetFileXferInfo(files / "page3.bmp", TWFF_BMP));
    EXPECT_FALSE(service.LoadTwainBaseforClient(service.worker.SaveTwainBaseforClient(3)));
    EXPECT_EQ(service.GetXferFileName(), first);

    // The first transfer ends at its file; the next one that still names it names the file of another transfer.
    EXPECT_EQ(service.EndXferFile(), first);
    EXPECT_EQ(service.EndXferFile(), std::nullopt);
    EXPECT_EQ(service.GetXferFileName(), "");
}

TEST(XferFileName, AClaimIsAdmittedOnlyAsTheNameThatTheTemplateGivesItsNumberUnderTheWriteRule) {
    const ServiceHome home;
    const TempFolder files;
    TW_SETUPFILEXFER setup = {{}, TWFF_BMP, 0};
    CopyToFixedText(setup.FileName, files / "page<>.bmp");
    const std::string third = GetCanonicalPath(files / "page3.bmp");
    EXPECT_EQ(AdmitXferFileClaim(setup, third, 3), third);
    // Case does not matter in the comparison, but the result has the template's spelling and not
    // the claim's.
    EXPECT_EQ(AdmitXferFileClaim(setup, ToUpperCopy(third), 3), third);
    // An empty claim says that there is no file, which is admitted.
    EXPECT_EQ(AdmitXferFileClaim(setup, "", 0), "");
    EXPECT_EQ(AdmitXferFileClaim(setup, third, 4), std::nullopt);
    EXPECT_EQ(AdmitXferFileClaim(setup, GetCanonicalPath(files / "other3.bmp"), 3), std::nullopt);
    EXPECT_EQ(AdmitXferFileClaim(setup, GetCanonicalPath(files / "page3.bmp.lnk"), 3), std::nullopt);

    // Here the claim is exactly what the template gives for 1, and it is still refused, because
    // the folder is not one that may be written to.
    CopyToFixedText(setup.FileName, "C:\\windows\\page<>.bmp");
    EXPECT_EQ(AdmitXferFileClaim(setup, GetCanonicalPath("C:\\windows\\page1.bmp"), 1), std::nullopt);
}
