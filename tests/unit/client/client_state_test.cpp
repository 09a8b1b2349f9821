// The error state and the stored properties.
#include <thread>

#include "test_client.h"

using ClientState = ClientTest;

TEST_F(ClientState, EachThreadHasItsOwnError) {
    m_client.SetErrorCode(ErrorCode::OcrFailed, 5);
    m_client.SetErrorString("No words.\r\n");

    // The new thread starts without an error although the main thread has just set one, and what
    // it sets must not show up after the join.
    std::thread([this] {
        EXPECT_EQ(m_client.Error(), 0);
        EXPECT_EQ(m_client.GetCurrentErrorString(), "");
        EXPECT_EQ(m_client.GetErrorStringOfCode(ErrorCode::InvalidIndex), "Invalid index.");
        // A TWAIN condition code is moved into the client's own range: TWCC_SEQERROR is 11 and
        // reads back as -1011.
        m_client.SetErrorCode(ErrorCode{TWCC_SEQERROR});
        m_client.SetErrorString("Another thread's");
        EXPECT_EQ(m_client.Error(), -1011);
    }).join();

    EXPECT_EQ(m_client.Error(), -2120);
    EXPECT_EQ(m_client.GetSubErrorCode(), 5);
    // The line break at the end is cut off.
    EXPECT_EQ(m_client.GetCurrentErrorString(), "No words.");
    // Success has no sub-error, so the 5 is dropped.
    m_client.SetErrorCode(ErrorCode::Success, 5);
    EXPECT_EQ(m_client.GetSubErrorCode(), 0);
}

TEST_F(ClientState, EveryKindOfPropertyClearsTheError) {
    // One getter and one setter for each kind: capabilities, settings and texts.
    const std::function<void()> uses[] = {
        [this] { m_client.GetCapValue(); },     [this] { m_client.SetIfModalUI(true); },
        [this] { m_client.GetJPEGQuality(); },  [this] { m_client.SetIfTiffMultiPage(true); },
        [this] { m_client.GetManufacturer(); }, [this] { m_client.SetPDFTitle("a"); },
    };
    for (const auto& use : uses) {
        m_client.SetErrorCode(ErrorCode::Busy);
        use();
        // The loop variable is a reference into the array, so the difference is the index of the
        // failing case.
        EXPECT_EQ(m_client.Error(), 0) << &use - uses;
    }
}

TEST_F(ClientState, TextsAreCutToWhatTheirFieldsHold) {
    const std::string text(300, 'x');
    m_client.SetManufacturer(text);
    m_client.SetVersionInfo(text);
    m_client.SetPDFAuthor(text);
    m_client.SetCapValueString(text);
    // A TW_STR32 has 34 bytes, one of them for the closing null, which leaves 33.
    EXPECT_EQ(m_client.GetManufacturer().size(), 33u);
    EXPECT_EQ(m_client.GetVersionInfo().size(), 33u);
    EXPECT_EQ(m_client.GetPDFAuthor().size(), 254u);
    EXPECT_EQ(m_client.GetCapValueString().size(), 254u);

    m_client.SetProductName("Caf\u00E9");
    EXPECT_EQ(m_client.GetProductName(), "Caf\u00E9");
}

TEST_F(ClientState, CapabilityItemsAreBoundedByTheirContainer) {
    // Values may be set before the container's type and size are known, so these setters accept
    // indices up to 999. Getters and item strings are bound to the number of items instead.
    EXPECT_TRUE(m_client.SetCapItems(1, 2.5));
    EXPECT_TRUE(m_client.CapSetFrame(1, {1, 2, 3, 4}));
    m_client.SetCapType(TWON_ARRAY);
    m_client.SetCapNumItems(2);
    EXPECT_TRUE(m_client.SetCapItemsString(1, "\u00E4bc"));
    EXPECT_EQ(m_client.GetCapItems(1), 2.5);
    EXPECT_EQ(m_client.GetCapItemsString(1), "\u00E4bc");
    EXPECT_EQ(m_client.CapGetFrameRight(1), 3);

    // The argument is evaluated before the body runs, so Error() belongs to the call being tested.
    const auto refused = [this](bool answer) { return !answer && m_client.Error() == -1033; };
    // With two items, 0 and 1 are valid, and these are the nearest indices outside.
    for (const int32_t index : {-1, 2}) {
        EXPECT_TRUE(refused(m_client.GetCapItems(index) != 0));
        EXPECT_TRUE(refused(!m_client.GetCapItemsString(index).empty()));
        EXPECT_TRUE(refused(m_client.SetCapItemsString(index, "a")));
        EXPECT_TRUE(refused(m_client.CapGetFrameTop(index) != 0));
    }
    for (const int32_t index : {-1, 1000}) {
        EXPECT_TRUE(refused(m_client.SetCapItems(index, 1)));
        EXPECT_TRUE(refused(m_client.CapSetFrame(index, {})));
    }

    // A single value has no index, so the frame set at 1000 is the one read at 7. Its fields are
    // left, top, right and bottom, hence 8.
    m_client.SetCapType(TWON_ONEVALUE);
    EXPECT_TRUE(m_client.CapSetFrame(1000, {5, 6, 7, 8}));
    EXPECT_EQ(m_client.CapGetFrameBottom(7), 8);
}

TEST_F(ClientState, LogLevelsAreStoredAsMasks) {
    // The level is read back from the mask, not remembered: 1 is stored as 14, and giving 14
    // directly also reads as 1. Negative levels act like 0.
    const struct {
        int16_t level;
        uint32_t mask;
        uint16_t readBack;
    } cases[] = {{1, 14, 1}, {-3, 1, 0}, {16, 16, 16}, {14, 14, 1}, {0, 1, 0}};
    for (const auto& [level, mask, readBack] : cases) {
        m_client.SetLogLevel(level);
        EXPECT_EQ(GetLogLevel(), mask) << level;
        EXPECT_EQ(m_client.GetLogLevel(), readBack) << level;
    }
}

TEST_F(ClientState, PdfSettingsAreNormalised) {
    // A password that is a non-empty text replaces encryptOptions with an object that uses it for
    // owner and user alike. An empty or non-text password adds nothing. Valid JSON is rewritten
    // without blanks, an empty object or null is stored as no settings, and text that is not JSON
    // is kept as it stands.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"password": "p", "encryptOptions": 1})",
         R"({"encryptOptions":{"enabled":true,"ownerPassword":"p","userPassword":"p","userPermissionFlags":-1},)"
         R"("password":"p"})"},
        {R"({"password": ""})", R"({"password":""})"},
        {R"({"password": 5})", R"({"password":5})"},
        {"{ }", ""},
        {"[ 1 ]", "[1]"},
        {"null", ""},
        {"no json", "no json"},
    };
    for (const auto& [given, stored] : cases) {
        EXPECT_TRUE(m_client.SetPDFSettings(given)) << given;
        EXPECT_EQ(m_client.GetSettings().pdfSaveSettings, stored);
    }
    EXPECT_FALSE(m_client.SetPDFSettings(""));
    EXPECT_EQ(m_client.Error(), -1034);
    // The refused empty text leaves the last case's value in place.
    EXPECT_EQ(m_client.GetSettings().pdfSaveSettings, "no json");
}
