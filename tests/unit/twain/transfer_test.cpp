/*
 * Runs whole scans against a scripted virtual scanner and compares the session's events, its pages
 * and the scanner's trace with what is expected. Open prepares the scanner and the session. Scan
 * then enables the source and pumps messages until none are left, while the session's callbacks
 * note their names and keep the pages. Tests that interfere in mid-batch do so from onEvent, which
 * runs inside those callbacks. The last test needs no scanner and covers the making of file names.
 */
#include "raster/coders.h"
#include "test_session.h"
#include "twain/xfer_file_name.h"

using namespace testing;

namespace {

// The events of one page that arrives in memory. It begins with a space, so it can be repeated
// after "begin". File transfers have no "image" event and do not use it.
const std::string kPage = " pre image post async";

struct Transfers : Test {
    // Can be called again within a test: the old source is closed before the script is replaced,
    // and on the first call closing must succeed with nothing open. A failed ASSERT leaves only
    // this function, not the test that called it.
    void Open(const std::string& members = "", TW_UINT16 mode = TWSX_NATIVE) {
        ASSERT_TRUE(session.CloseSource());
        scanner.SetScript(Script(members));
        ASSERT_TRUE(session.OpenSource()) << session.GetErrorText();
        ASSERT_TRUE(session.SetTransferMode(mode));
        if (mode == TWSX_FILE) {
            ASSERT_TRUE(session.SetFileXferInfo(files / "new\\page<>", TWFF_BMP));
        }
    }

    GlobalBlock PageFile(int number) const {
        return DecodeBmp(AsBytes(ReadTestFile(files / FormatString("new\\page%d.bmp", number)))).block;
    }

    VirtualScanner scanner;
    TempFolder files;
    TestSession session;
};

}  // namespace

TEST_F(Transfers, ABatchComesInOrderWithoutARefusedCall) {
    Open(R"("sheets": 2)");
    // Two sheets with both sides scanned make the four pages expected below.
    ASSERT_TRUE(session.Set(CAP_DUPLEXENABLED, true));
    session.m_bDisableAfterAcquire = true;
    session.Scan();

    EXPECT_EQ(session.events, "begin" + kPage + kPage + kPage + kPage + " end");
    EXPECT_THAT(session.PageNumbers(), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(PixelAt(ViewOf(session.pages[0]), 80, 175), RgbQuad::FromHex(0xFF0000));
    EXPECT_FALSE(session.IsSourceEnabled());
    EXPECT_TRUE(session.CloseSourceManager());
    // Calls that the scanner refused start with "!" in its trace. The trace is read after closing,
    // so that it covers the closing calls too.
    EXPECT_THAT(scanner.Trace(), AllOf(Contains("IDENTITY CLOSEDS"), Each(Not(StartsWith("!")))));
}

TEST_F(Transfers, EveryMechanismGivesTheSamePixels) {
    for (const int pixelType : {TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE}) {
        SCOPED_TRACE(pixelType);
        const std::string script = FormatString(R"("sheets": 1, "pixelType": %d)", pixelType);
        // `switchOn` is the one capability that is set to 1 for a scan, so each comparison with
        // the native transfer varies a single thing.
        const auto scan = [&](TW_UINT16 mode, const std::string& more = "", TW_UINT16 switchOn = CAP_INDICATORS) {
            Open(script + more, mode);
            // 3.01 inches at 100 dots per inch are 301 pixels, a width that needs padding: 903
            // bytes of RGB become 904 in a DIB row, and 301 bits take 38 bytes, which become 40.
            EXPECT_TRUE(session.SetImageLayout({0, 0, 3.01f, 3}));
            EXPECT_TRUE(session.Set(switchOn, 1));
            session.Scan();
            // at() throws if no page came, where an index would read past the end of the vector.
            return mode == TWSX_FILE ? PageFile(1) : std::move(session.pages.at(0));
        };

        const GlobalBlock native = scan(TWSX_NATIVE);
        ASSERT_EQ(ViewOf(native).Width(), 301);
        EXPECT_TRUE(SamePicture(scan(TWSX_FILE), native));
        EXPECT_TRUE(SameDib(scan(TWSX_MEMORY), native));
        EXPECT_TRUE(SameDib(scan(TWSX_MEMORY, R"(, "alignedRows": true)"), native));
        EXPECT_TRUE(SameDib(scan(TWSX_MEMORY, "", ICAP_UNDEFINEDIMAGESIZE), native));
        // A flavor of 1 is TWPF_VANILLA, in which 0 stands for the lightest value. The samples may
        // thus be stored the other way round, so the pictures are compared and not the bytes.
        EXPECT_TRUE(SamePicture(scan(TWSX_MEMORY, "", ICAP_PIXELFLAVOR), native));
    }
}

TEST_F(Transfers, CompressedStripsArriveAsTheirBytes) {
    Open(R"("sheets": 1)", TWSX_MEMORY);
    ASSERT_TRUE(session.Set(ICAP_COMPRESSION, TWCP_JPEG));
    session.Scan();

    ASSERT_EQ(session.pages.size(), 1u);
    // More than one strip must have been fetched, or the test would not show that they are joined.
    EXPECT_THAT(scanner.Trace(), Contains("IMAGEMEMXFER GET").Times(Gt(1)));
    // FF D9 is the JPEG end marker. Nothing may follow it, such as unused bytes from the last
    // buffer.
    EXPECT_TRUE(AsText(session.pages[0]).ends_with("\xFF\xD9"));
    EXPECT_EQ(ScannedPageNumber(DecodeJpeg(session.pages[0]).view), 1);
}

TEST_F(Transfers, AFaultKeepsThePagesBeforeItAndLeavesTheSourceUsable) {
    // The number behind an event is the error code that the session held at that moment; both
    // "error" and "end" carry it.
    const struct {
        const char* kind;
        TW_UINT16 mode;
        std::string ending;
    } cases[] = {
        {"jam", TWSX_NATIVE, "error-1020 end-1020"},        {"jam", TWSX_MEMORY, "error-1020 end-1020"},
        {"cancel", TWSX_NATIVE, "cancelled-1001 end-1001"}, {"cancel", TWSX_MEMORY, "cancelled-1001 end-1001"},
        {"false-size", TWSX_NATIVE, "error-1090 end-1090"}, {"false-size", TWSX_MEMORY, "error-1090 end-1090"},
    };
    for (const auto& [kind, mode, ending] : cases) {
        SCOPED_TRACE(FormatString("%s, mode %d", kind, mode));
        Open(FormatString(R"("fault": {"page": 2, "kind": "%s"})", kind), mode);
        session.Scan();
        // The first page is complete. The second gets as far as "pre" and then ends with the
        // fault.
        EXPECT_EQ(session.events, "begin" + kPage + " pre " + ending);
        EXPECT_THAT(session.PageNumbers(), ElementsAre(1));

        // Scans again without reopening the source. The fault does not return, and the pages are
        // counted from 1 again.
        session.Scan();
        EXPECT_THAT(session.PageNumbers(), ElementsAre(1, 2, 3));
    }
    // Condition 11 is TWCC_SEQERROR, a call made in the wrong state. Recovery from a fault must
    // not cause one.
    EXPECT_THAT(scanner.Trace(), Not(Contains("! condition 11")));
}

TEST_F(Transfers, ACancelTakesEffectAtTheNextCheck) {
    // A cancel during "pre" stops the page before it is fetched. One during "image" comes when the
    // page is already there, so its "post" and "async" still follow, but no second "pre". The
    // events carry no error code.
    const std::pair<std::string, std::string> cases[] = {
        {"begin", "begin end"}, {"pre", "begin pre end"}, {"image", "begin" + kPage + " end"}};
    for (const auto& [moment, expected] : cases) {
        Open("", TWSX_MEMORY);
        session.onEvent = [&](const std::string& event) {
            if (event == moment) session.CancelAllPendingXfersAsync();
        };
        session.Scan();
        EXPECT_EQ(session.events, expected);
        // The reset drops the pages that are still waiting in the source.
        EXPECT_EQ(scanner.Trace().back(), "PENDINGXFERS RESET");
    }
}

TEST_F(Transfers, AnAbortFromInsideABatchDeliversThePageAndThenClosesEverything) {
    Open();
    session.onEvent = [&](const std::string& event) {
        if (event != "image") return;
        session.AbortTwainSession();
        // Inside a callback the abort is only noted. The source stays open until the batch has
        // unwound, and "end" is still reported.
        EXPECT_TRUE(session.IsSourceOpen());
    };
    session.Scan();

    EXPECT_EQ(session.events, "begin" + kPage + " end");
    EXPECT_FALSE(session.IsSourceManagerOpen());
    EXPECT_EQ(scanner.Trace().back(), "IDENTITY CLOSEDS");
}

TEST_F(Transfers, ASourceWithUnfetchedPagesCanBeClosed) {
    Open();
    // The scanner's messages are still in the queue when the session closes. Pumping them
    // afterwards must not start a transfer.
    ASSERT_TRUE(session.EnableSource());
    EXPECT_TRUE(session.CloseSourceManager());
    session.Pump();
    EXPECT_EQ(session.events, "");
}

TEST_F(Transfers, TheDialogsEndingIsReported) {
    const struct {
        const char* user;
        bool settingsOnly;
        std::string events;
        bool staysOpen;
    } cases[] = {
        {"scan", false, "begin" + kPage + " end", true},
        {"scan-and-close", false, "begin" + kPage + " end closed-1032", false},
        {"close", false, "closed-1032", false},
        {"scan", true, "closed", true},
        {"close", true, "closed-1032", false},
    };
    session.m_bShowUI = true;
    for (const auto& [user, settingsOnly, events, staysOpen] : cases) {
        Open(FormatString(R"("sheets": 1, "dialog": "%s")", user));
        // Scan would clear this, but the test enables the source itself, in one of two ways.
        session.events.clear();
        session.settingsDialogAsked = settingsOnly;
        // With settings only, pressing "scan" in the dialog ends it without a page or an error and
        // leaves the source open.
        ASSERT_TRUE(settingsOnly ? session.EnableSourceUI() : session.EnableSource());
        session.Pump();
        EXPECT_EQ(session.events, events) << user;
        EXPECT_EQ(session.IsSourceOpen(), staysOpen) << user;
    }
}

TEST_F(Transfers, ADialogClosedAfterAJamIsReportedJustBeforeTheEnd) {
    Open(R"("dialog": "scan-and-close", "fault": {"page": 1, "kind": "jam"})");
    session.m_bShowUI = true;
    // Pumping inside the callbacks lets the dialog's closing arrive while the jam is still being
    // handled. It is reported after the error, and its code replaces that of the jam in "end".
    session.onEvent = [&](const std::string&) { session.Pump(); };
    session.Scan();
    EXPECT_EQ(session.events, "begin pre error-1020 closed-1032 end-1032");
}

TEST_F(Transfers, AnEmptyFeederIsAnErrorHoweverTheSourceSaysIt) {
    Open(R"("sheets": 0)");
    // Without sheets, enabling itself fails. In the second case it succeeds and the notice arrives
    // as a message, so "end" comes without a "begin".
    EXPECT_FALSE(session.EnableSource());
    EXPECT_EQ(session.GetErrorCode(), ErrorCode::NoMedia);
    EXPECT_FALSE(session.IsSourceEnabled());

    Open(R"("fault": {"kind": "empty-feeder-notice"})");
    session.Scan();
    EXPECT_EQ(session.events, "end-1029");
}

TEST_F(Transfers, FilesAreNumberedAndAnUnwritableOneEndsTheBatch) {
    Open("", TWSX_FILE);
    ::SetFileAttributesW(ToWidePath(files.Write("new\\page3.bmp", "kept")).c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::string> names;
    // The name is read at "post", while the transfer that it belongs to is still the current one.
    session.onEvent = [&](const std::string& event) {
        if (event == "post") names.push_back(session.GetXferFileName());
    };
    session.Scan();

    EXPECT_EQ(session.events, "begin pre post async pre post async pre error-1022 end-1022");
    EXPECT_THAT(names, ElementsAre(files / "new\\page1.bmp", files / "new\\page2.bmp"));
    EXPECT_EQ(ScannedPageNumber(ViewOf(PageFile(2))), 2);
    // The read-only file keeps its old content, and the two pages before it stay on disk.
    EXPECT_EQ(ReadTestFile(files / "new\\page3.bmp"), "kept");

    session.m_bAutoCreateFolder = false;
    EXPECT_FALSE(session.SetFileXferInfo(files / "missing\\page", TWFF_BMP));
    EXPECT_EQ(session.GetErrorCode(), ErrorCode::CannotFindPath);
}

TEST(XferFileName, ATemplateGivesASafeNameWithItsExtensionOrNone) {
    // The brackets hold one integer conversion, or nothing for a plain number: with 12, <%04d>
    // gives 0012 and <%#x> gives 0xc. %s and %n would treat the number as a pointer, and * would
    // need a second argument. A name has room for 255 characters, so 252 and ".bmp" are one too
    // many, and "run.exe" with a width of 245 is just as long. A zero byte would end the name at
    // "run.exe" for any C function.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"scan<>.bmp", "scan12.bmp"},
        {"scan<%04d>.DIB", "scan0012.DIB"},
        {"100%%-<%#x>", "100%-0xc.bmp"},
        {"100%.dat", "100%.dat.bmp"},
        {"<%s>", {}},
        {"<%n>", {}},
        {"<%d%d>", {}},
        {"<%*d>", {}},
        {"<%lld>", {}},
        {"<%99999999999d>", {}},
        {"<%99999999999999999999999d>", {}},
        {"<%.3d>", "012.bmp"},
        {"run.exe<%245d>", {}},
        {"run<%>.dib", {}},
        {std::string("run.exe\0.bmp", 12), {}},
        {std::string(252, 'a'), {}},
    };
    for (const auto& [name, expected] : cases) {
        const auto nameTemplate = MakeXferFileTemplate(name, TWFF_BMP);
        // A bad name may be turned down when the template is made or when it is expanded; both
        // count as no name.
        EXPECT_EQ(nameTemplate ? ExpandXferFileName(*nameTemplate, TWFF_BMP, 12) : std::nullopt, expected) << name;
    }
    EXPECT_EQ(MakeXferFileTemplate("page", TWFF_JPN), std::nullopt);
}
