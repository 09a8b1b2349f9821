#include "service/authorization_store.h"
#include "test_client.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

using Operations = std::vector<std::pair<const char*, std::function<bool(TestClient&)>>>;

constexpr char kSite[] = "https://a.example";
constexpr char kPath[] = "C:\\secret.tif";
constexpr uint8_t kBytes[] = {1, 2, 3};

// No socket has this number, so its peer is not known to be this machine.
constexpr SocketHandle kRemoteSocket = 0x7FFC;

#define OPERATION(call)                                                           \
    {                                                                             \
#call, [](TestClient & client) { return static_cast<bool>(client.call); } \
    }

// Those in which the page alone names the file, whether the dialog is on or off.
const Operations kPathOperations = {
    OPERATION(FileExists(kPath)),
    OPERATION(FolderExists(kPath)),
    OPERATION(KVTCopyFile(kPath, "b.tif")),
    OPERATION(KVTDeleteFile(kPath)),
    OPERATION(KVTDeleteFolder(kPath)),
    OPERATION(GetFileSize(kPath)),
    OPERATION(EncodeAsBase64(kPath)),
    OPERATION(TiffPageCount(kPath)),
    OPERATION(MergeTiff(kPath, "b.tif")),
    OPERATION(SplitTiff(kPath, 1, "b.tif")),
    OPERATION(IsTextBasedPDF(kPath)),
    OPERATION(IsRasterizationRequired(kPath)),
    OPERATION(ConvertPDFToImage(kPath)),
    OPERATION(LoadImageFromFile(kPath, ImageFileType::Tiff)),
    OPERATION(LoadImageFromMemory({.body = kBytes, .size = 3, .path = kPath})),
    OPERATION(LoadImageFromMemory({.body = kBytes, .size = 3, .type = FileKind::kModulePackage})),
    OPERATION(LoadDibFromClipboard()),
    OPERATION(SaveSelectedImagesToBytes(ImageFileType::Bmp, 0, kPath)),
    OPERATION(GetCustomDSData(kPath)),
    OPERATION(SetCustomDSData(kPath)),
    OPERATION(SetFileXferInfo(kPath, TWFF_TIFF)),
};

const Operations kDialogOperations = {
    OPERATION(LoadImageFromFile("", ImageFileType::Tiff)),
    OPERATION(SaveAsBMP(kPath, 0)),
    OPERATION(SaveAsJPEG(kPath, 0)),
    OPERATION(SaveAsPNG(kPath, 0)),
    OPERATION(SaveAsTIFF(kPath, 0)),
    OPERATION(SaveAsPDF(kPath, 0)),
    OPERATION(SaveAllAsMultiPageTIFF(kPath)),
    OPERATION(SaveAllAsPDF(kPath)),
    OPERATION(SaveSelectedImagesAsMultiPageTIFF(kPath, "0")),
    OPERATION(SaveSelectedImagesAsMultiPagePDF(kPath, "0")),
};

const Operations kScannerOperations = {
    OPERATION(OpenSourceManager()),
    OPERATION(OpenSource()),
    OPERATION(SelectSource()),
    OPERATION(SelectSourceByIndex(0)),
    OPERATION(EnableSource()),
    OPERATION(EnableSourceUI()),
    OPERATION(AcquireImage()),
    OPERATION(GetSourceCount()),
    OPERATION(SetImageCaptureDriverType(TwainDriverType::Twain64)),
};

void Prepare(TestClient& client) {
    client.keepsRequests = true;
    client.SetDomain(kSite);
    client.AddPages(1);
}

// Each by a new client, whose user says no to any question.
void ExpectRefused(const Operations& operations, int code, bool showDialog = true) {
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        TestClient client;
        Prepare(client);
        client.SetIfShowFileDialog(showDialog);
        client.answer = SiteDecision::BlockOnce;
        EXPECT_FALSE(run(client));
        EXPECT_EQ(client.Error(), code);
        EXPECT_THAT(client.requests, IsEmpty());
    }
}

}  // namespace

TEST(ClientGates, SwitchedOffAccessRefusesEveryOperation) {
    ServiceHome home(
        {{"EnableScannerAccess", "FALSE"}, {"EnableFileAccess", "FALSE"}, {"EnableWebcamAccess", "FALSE"}});
    ExpectRefused(kScannerOperations, -2133);
    ExpectRefused(kPathOperations, -2134);
    ExpectRefused(kDialogOperations, -2134);
    ExpectRefused({OPERATION(SaveAsGIF(kPath, 0)), OPERATION(SaveBlobToFile("a.txt", kBytes))}, -2134);
    ExpectRefused({OPERATION(CheckWebcamAccess())}, -2135);
}

TEST(ClientGates, TheUsersNoRefusesEveryOperation) {
    ServiceHome home(
        {{"EnableScannerAccessAuth", "TRUE"}, {"EnableFileAccessAuth", "TRUE"}, {"EnableWebcamAccessAuth", "TRUE"}});
    ExpectRefused(kScannerOperations, -2133);
    ExpectRefused(kPathOperations, -2134);
    ExpectRefused(kDialogOperations, -2134, /*showDialog=*/false);
    ExpectRefused({OPERATION(CheckWebcamAccess())}, -2135);
}

TEST(ClientGates, AFileDialogStandsForTheQuestionAndCannotBeTurnedOffBehindTheGate) {
    ServiceHome home({{"EnableFileAccessAuth", "TRUE"}});
    for (const auto& [name, run] : kDialogOperations) {
        SCOPED_TRACE(name);
        TestClient client;
        Prepare(client);
        client.onProgress = [&client] { client.SetIfShowFileDialog(false); };
        run(client);

        EXPECT_THAT(client.questions, IsEmpty());
        ASSERT_THAT(client.requests, SizeIs(1));
        CImageOperator worker;
        ASSERT_TRUE(worker.LoadOperationParam(client.requests[0]));
        EXPECT_TRUE(worker.GetSettings().showFileDialog);
    }
}

TEST(ClientGates, TheUserIsAskedOnceForEachKindAndARefusalOutranksTheDialog) {
    ServiceHome home({{"EnableScannerAccessAuth", "TRUE"}, {"EnableFileAccessAuth", "TRUE"}});
    TestClient client;
    Prepare(client);
    client.SetLanguageForSecurity(7);

    // A question that could not be put is put again.
    EXPECT_FALSE(client.GetIfAllowScannerAccess());
    client.answer = SiteDecision::AllowOnce;
    EXPECT_TRUE(client.GetIfAllowScannerAccess());
    EXPECT_EQ(client.Error(), 0);

    client.answer = SiteDecision::BlockOnce;
    EXPECT_FALSE(client.CheckFileAccess());
    client.SetSessionId("another visit");
    client.answer = SiteDecision::AlwaysAllow;
    EXPECT_FALSE(client.SaveAsBMP(kPath, 0));
    EXPECT_EQ(client.Error(), -2134);
    EXPECT_TRUE(client.GetIfAllowScannerAccess());

    const TestClient::Question scanner{kSite, SiteAccessKind::Scanner, 7};
    const TestClient::Question files{kSite, SiteAccessKind::LocalFile, 7};
    EXPECT_THAT(client.questions, ElementsAre(scanner, scanner, files));
}

TEST(ClientGates, AnAnswerForThisTimeHoldsOnlyWithinItsSession) {
    ServiceHome home({{"EnableScannerAccessAuth", "TRUE"}});
    const auto isAsked = [](const std::string& session) {
        TestClient client;
        client.SetDomain(kSite);
        client.SetSessionId(session);
        client.answer = SiteDecision::AllowOnce;
        EXPECT_TRUE(client.GetIfAllowScannerAccess());
        return !client.questions.empty();
    };
    EXPECT_TRUE(isAsked("visit"));
    EXPECT_FALSE(isAsked("visit"));
    EXPECT_TRUE(isAsked(""));
    EXPECT_TRUE(isAsked(""));
}

// However the decisions of the page's site are forgotten, an open page asks again; forgetting another site's asks
// nothing.
TEST(ClientGates, AnOpenPageHoldsNoDecisionThatWasForgotten) {
    ServiceHome home({{"EnableFileAccessAuth", "TRUE"}});
    CAuthorizationStore& store = CAuthorizationStore::GetInstance();
    const std::pair<const char*, std::function<void()>> removals[] = {
        {"every site's", [&] { store.RemoveAll(); }},
        {"the site's own", [&] { store.RemoveSite("", kSite); }},
    };
    for (const SiteDecision decision :
         {SiteDecision::AllowOnce, SiteDecision::AlwaysAllow, SiteDecision::AlwaysBlock}) {
        for (const auto& [name, remove] : removals) {
            SCOPED_TRACE(testing::Message() << name << ' ' << ToInt(decision));
            TestClient client;
            Prepare(client);
            client.answer = decision;
            EXPECT_EQ(client.CheckFileAccess(), IsAllowed(decision));
            store.RemoveSite("", "https://b.example");
            EXPECT_EQ(client.CheckFileAccess(), IsAllowed(decision));
            EXPECT_THAT(client.questions, SizeIs(1));

            remove();
            client.answer = IsAllowed(decision) ? SiteDecision::BlockOnce : SiteDecision::AllowOnce;
            EXPECT_EQ(client.CheckFileAccess(), !IsAllowed(decision));
            EXPECT_THAT(client.questions, SizeIs(2));
            store.RemoveAll();
        }
    }
}

TEST(ClientGates, ARemotePeerGetsScannersButNeitherFilesNorWebcams) {
    ServiceHome home;
    TestClient client;
    EXPECT_TRUE(client.CheckFileAccess() && client.CheckWebcamAccess());

    client.SetClientSocket(kRemoteSocket, "203.0.113.9");
    EXPECT_FALSE(client.GetLocalAccess());
    EXPECT_TRUE(client.GetIfAllowScannerAccess());
    EXPECT_FALSE(client.CheckFileAccess());
    EXPECT_EQ(client.Error(), -2134);
    EXPECT_FALSE(client.CheckWebcamAccess());
    EXPECT_EQ(client.Error(), -2135);
}

TEST(ClientBinding, TheFirstSocketStaysUntilItCloses) {
    ServiceHome home;
    TestClient client;
    client.SetClientSocket(kRemoteSocket, "");
    client.SetClientSocket(kRemoteSocket + 4, "");
    EXPECT_FALSE(client.ResetClientSocket(kRemoteSocket + 4));
    EXPECT_EQ(client.GetClientSocket(), kRemoteSocket);

    EXPECT_TRUE(client.ResetClientSocket(kRemoteSocket));
    EXPECT_EQ(client.GetClientSocket(), 0u);
    client.SetClientSocket(kRemoteSocket + 4, "");
    EXPECT_EQ(client.GetClientSocket(), kRemoteSocket + 4);
}

TEST(ClientBinding, AClientBelongsToTheFirstRealSiteThatUsesIt) {
    ServiceHome home({{"LogLevel", "14"}});
    TestClient client;
    for (const char* origin : {"", "null", "", "null", kSite, "HTTPS://A.Example"}) {
        EXPECT_TRUE(client.SetDomain(origin)) << origin;
    }
    for (const char* origin : {"https://b.example", "https://a.example:8443", "null", "file://", ""}) {
        EXPECT_FALSE(client.SetDomain(origin)) << origin;
    }
    EXPECT_EQ(client.GetCurrentDomain(), kSite);
    EXPECT_THAT(home.ReadLog(), HasSubstr("saved domain = [https://a.example], current = [https://b.example]."));

    home.Set("EnableCORSAll", "TRUE");
    home.Restart();
    EXPECT_TRUE(client.SetDomain("https://b.example"));
}
