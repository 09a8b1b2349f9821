/*
 * Tests what a client tells its subscribers about files, list changes, transfers and the end of a
 * scan. A Raised recorder is attached to an event, the client's On... methods are called directly
 * in place of a real scan or upload, and the recorded values are compared in order. Events arrive
 * synchronously, so a check may follow the call at once. For the end of a scan, ScanEnd objects
 * take part as well: their scope and their thread decide how many ends are heard.
 */
#include "test_client.h"

#include <new>
#include <stdexcept>
#include <thread>

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::SizeIs;

using ClientNotices = ClientTest;

TEST_F(ClientNotices, FileEventsHaveThePagesFormatAndFollowTheMask) {
    Raised<std::string> loads(m_client.m_evtPostLoad);
    Raised<std::string> paths(m_client.m_evtGetFilePath);
    // The folder and the name travel in Base64, so a comma in a path can't break the format:
    // "C:\x" becomes QzpceA==, then come the name and the number of the type. If both texts are
    // empty, a single comma is left before the type.
    m_client.OnPostLoad("C:\\x", "a.jpg", ImageFileType::Jpeg);
    m_client.OnPostLoad("C:\\x", "", ImageFileType::Pdf);
    m_client.OnPostLoad("", "", ImageFileType::Bmp);
    m_client.OnGetFilePath({true, 2, 3});

    // Before a mask is set, both events are heard. Each call replaces the mask and doesn't add to
    // it, so kPostLoad silences the file paths again.
    m_client.SetFileEventMask(FileEvent::kGetFilePath);
    m_client.OnPostLoad("C:\\x", "unheard.jpg", ImageFileType::Jpeg);
    m_client.OnGetFilePath({false, 1, 0, "C:\\x", "a.jpg"});
    m_client.SetFileEventMask(FileEvent::kPostLoad);
    m_client.OnGetFilePath({false, 1, 0, "C:\\x", "unheard.jpg"});

    EXPECT_THAT(loads, ElementsAre("QzpceA==,YS5qcGc=,1", "QzpceA==,,4", ",0"));
    EXPECT_THAT(paths, ElementsAre("1,2,3,,", "0,1,0,QzpceA==,YS5qcGc="));
}

TEST_F(ClientNotices, OnlyFilesThatWerePickedOrLoadedAreVouchedFor) {
    Raised<std::string> selected(m_client.m_evtLocalFileSelected);
    // A picked file is vouched for but not announced as selected, whereas a file loaded from disk
    // is announced. A folder without a name is a cancelled dialog and gives neither.
    m_client.OnPostLoadAsync({.folder = "C:\\x", .name = "picked"}, MemberId::ShowFileDialog);
    m_client.OnPostLoadAsync({.folder = "Cancelled."}, MemberId::ShowFileDialog);
    m_client.OnPostLoadAsync({.folder = "C:\\", .name = "loaded", .fromFile = true}, MemberId::LoadFile);
    m_client.OnPostLoadAsync({.folder = "C:\\x", .name = "bytes"}, MemberId::LoadFile);
    m_client.OnPostLoadAsync({.folder = "C:\\x", .name = "bad", .error = ErrorCode::ImageReadError, .fromFile = true},
                             MemberId::LoadFile);

    EXPECT_THAT(selected, ElementsAre("C:\\loaded"));
    // Slashes and backslashes count as equal, but case doesn't: "Picked" is not "picked".
    EXPECT_TRUE(m_client.FileIsInWhiteList("C:/x\\picked"));
    for (const char* path : {"C:\\x\\Picked", "Cancelled.\\", "C:\\x\\bad"}) {
        EXPECT_FALSE(m_client.FileIsInWhiteList(path)) << path;
    }
}

TEST_F(ClientNotices, AChangeOfTheListComesInNumbersAndAsJson) {
    Raised<CTwainClient::SOnBitmapChanged> changes(m_client.m_evtBitmapChanged);
    m_client.AddImage({TestClient::Page(0), SourceKind::kScanner});
    // One added image raises two notices: the first has the numbers, the second has JSON in the
    // first field and -1 or 0 in the others.
    ASSERT_THAT(changes, SizeIs(2));
    EXPECT_THAT(changes[0], FieldsAre("0", 1, 0, 1, 21, 9, 24, kTestDpi, kTestDpi, 3001, true));
    EXPECT_THAT(changes[1], FieldsAre(testing::StartsWith("{"), -1, -1, -1, 0, 0, 0, 0, 0, -1, false));

    // The header leaves its resolution at zero, which is reported as 96 dpi.
    const BITMAPINFOHEADER withoutDpi{.biSize = sizeof withoutDpi, .biWidth = 4, .biHeight = 3, .biBitCount = 1};
    m_client.OnBitmapChanged({ImageChange::Changed, {7}, 7, 9, withoutDpi});
    EXPECT_THAT(changes.back(), FieldsAre("7", 4, 7, 9, 4, 3, 1, 96, 96, -1, true));
    // With two indices no single size or resolution would be true, so these fields are 0 although
    // a header is passed.
    m_client.OnBitmapChanged({ImageChange::Changed, {7, 8}, 7, 9, withoutDpi});
    EXPECT_THAT(changes.back(), FieldsAre("7,8", 4, 7, 9, 0, 0, 0, 0, 0, -1, true));

    m_client.AddPages(1);
    m_client.NotifyImageListState();
    EXPECT_THAT(changes.back(), FieldsAre("0,1", 1, 1, 2, 0, 0, 0, 0, 0, -1, true));
}

TEST_F(ClientNotices, TransferProgressNamesItsDirectionFirst) {
    Raised<CTwainClient::SOnPercentDone> progress(m_client.m_evtPercentDone);
    // Both starting constants come out as -1, so only the text tells them apart. A real percentage
    // keeps its number and has no text.
    for (const int32_t percent : {CTwainClient::kDownloadStarting, CTwainClient::kUploadStarting, 57}) {
        m_client.OnInternetTransferPercentage(percent);
    }
    EXPECT_THAT(progress, ElementsAre(FieldsAre(-1, "Downloading...", true, ""),
                                      FieldsAre(-1, "Uploading...", true, ""), FieldsAre(57, "", true, "ftp")));
}

TEST_F(ClientNotices, TransfersTellTheirSourceUntilTheEventsAreCleared) {
    Raised<TransferSource> errors(m_client.m_evtTransferError);
    m_client.OnTransferError();
    m_client.SetWebcamPeer(true);
    m_client.OnTransferError();
    m_client.SetWebcamPeer(false);

    // Clearing detaches the recorder, so the later error adds nothing to the two already recorded.
    m_client.ClearEvents();
    m_client.OnTransferError();
    m_client.OnOperateStatus("unheard", 1);
    EXPECT_THAT(errors, ElementsAre(TransferSource::Scanner, TransferSource::Webcam));
    EXPECT_THAT(m_client.progress, IsEmpty());
}

TEST_F(ClientNotices, AScanEndsOnceWhicheverWayItEnds) {
    using enum TransferSource;
    Raised<TransferSource> ends(m_client.m_evtPostAllTransfers);
    {
        // The scan is held for this thread until the block ends, and both calls inside it count as
        // one end.
        const CTwainClient::ScanEnd scan(m_client);
        m_client.OnPostAllTransfers();  // the worker's last event
        m_client.OnPostAllTransfers();  // and whatever else thinks that it ends the scan
    }
    EXPECT_THAT(ends, ElementsAre(Scanner));

    {
        m_client.SetWebcamPeer(true);
        // The source is fixed here, while the webcam is still the peer, so the reset on the next
        // line doesn't turn the end into a Scanner one. The inner object adds no end of its own.
        const CTwainClient::ScanEnd capture(m_client);
        m_client.SetWebcamPeer(false);
        const CTwainClient::ScanEnd inner(m_client);
    }
    EXPECT_THAT(ends, ElementsAre(Scanner, Webcam));

    {
        const CTwainClient::ScanEnd scan(m_client);
        // Only the holding thread's calls are merged. This one is raised at once as the third end,
        // and the scan still raises the fourth when its block closes.
        std::thread([this] { m_client.OnPostAllTransfers(); }).join();  // another command's
        EXPECT_THAT(ends, SizeIs(3));
    }
    m_client.OnPostAllTransfers();  // of a scan that no command holds
    EXPECT_THAT(ends, ElementsAre(Scanner, Webcam, Scanner, Scanner, Scanner));
}

TEST_F(ClientNotices, AnEndThatCannotBeRaisedCostsNeitherTheCommandNorTheScansAfterIt) {
    using enum TransferSource;
    Raised<TransferSource> ends(m_client.m_evtPostAllTransfers);
    bool failing = true;
    // The recorder was attached first, so it hears an end before this handler throws.
    m_client.m_evtPostAllTransfers += {this, [&failing](TransferSource) {
                                           if (failing) throw std::bad_alloc();
                                       }};
    {
        const CTwainClient::ScanEnd scan(m_client);
        // The failed notice must not replace the error that the command has already set.
        m_client.Fail(ErrorCode::UserCancelled);
    }
    EXPECT_EQ(m_client.GetErrorCode(), ErrorCode::UserCancelled);
    // A command whose handler throws: its exception is the one that arrives.
    EXPECT_THROW(
        {
            const CTwainClient::ScanEnd scan(m_client);
            throw std::runtime_error("the handler's");
        },
        std::runtime_error);

    // Both failures before must have left nothing held, or this scan would raise no third end.
    failing = false;
    { const CTwainClient::ScanEnd scan(m_client); }
    // The handler refers to a local variable and has to go before the test returns, as the client
    // lives on in the fixture.
    m_client.m_evtPostAllTransfers.Remove(this);
    EXPECT_THAT(ends, ElementsAre(Scanner, Scanner, Scanner));
}
