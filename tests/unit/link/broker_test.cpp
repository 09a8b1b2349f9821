#include "worker/link/broker.h"

#include <commctrl.h>
#include <gmock/gmock.h>

#include "foundation/mem_buffer.h"
#include "foundation/text_encoding.h"
#include "foundation/wait.h"
#include "foundation/window_messages.h"
#include "twain/twain_base.h"
#include "worker/link/wait_dialog.h"

namespace {

using testing::ElementsAre;

// A hidden window of this thread, which hands every message to a function first.
class TestWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>;

    TestWindow(const std::string& className, Handler handler) : m_handler(std::move(handler)) {
        const std::wstring name = Utf8ToWString(className);
        const WNDCLASSW windowClass = {.lpfnWndProc = Procedure, .lpszClassName = name.c_str()};
        ::RegisterClassW(&windowClass);
        m_window.reset(::CreateWindowW(name.c_str(), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
        ::SetWindowLongPtrW(get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    HWND get() const { return m_window.get(); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto result = self ? self->m_handler(message, wParam, lParam) : std::nullopt;
        return result ? *result : ::DefWindowProcW(window, message, wParam, lParam);
    }

    Handler m_handler;
    UniqueWindow m_window;
};

class BrokerTest : public testing::Test {
protected:
    static constexpr int32_t kNoAction = -1;

    BrokerTest() {
        m_session.SetBroker(std::unique_ptr<CBroker>(m_broker));
        m_session.SetTWAINWindowHandle(m_ownerWindow.get(), nullptr);
    }

    ~BrokerTest() override { m_session.SetBroker(nullptr); }

    std::optional<LRESULT> AsHelper(UINT message, LPARAM lParam) {
        if (message != WM_COPYDATA) return std::nullopt;
        const auto& record = *reinterpret_cast<COPYDATASTRUCT*>(lParam);
        CMemBuffer buffer(ByteView(static_cast<uint8_t*>(record.lpData), record.cbData));
        const auto header = ReadCopyHeader(buffer);
        if (!header) return FALSE;
        m_brokerWindow = static_cast<HWND>(LongToHandle(header->clientWindow));
        m_actions.push_back(static_cast<int32_t>(record.dwData));
        m_ownerWasEnabled = ::IsWindowEnabled(m_ownerWindow.get());
        return m_helperAccepts;
    }

    std::optional<LRESULT> AsOwner(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WindowMessage::kNotice) return std::nullopt;
        if (auto notice = m_broker->TakeNotice(lParam)) m_notices.emplace_back(wParam, AsText(notice->data));
        return 0;
    }

    bool HelperSends(MemberId action, WPARAM wParam, std::string bytes) {
        COPYDATASTRUCT record = {ToInt(action), static_cast<DWORD>(bytes.size()), bytes.data()};
        const bool taken = ::SendMessageW(m_brokerWindow, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&record));
        PumpMessages();
        return taken;
    }

    bool m_helperAccepts = true;
    bool m_ownerWasEnabled = true;
    HWND m_brokerWindow = nullptr;
    std::vector<int32_t> m_actions;
    std::vector<std::pair<WPARAM, std::string>> m_notices;

    CTwainBase m_session;
    CBroker* const m_broker = new CBroker(m_session, 1);
    TestWindow m_ownerWindow{"Owner", [this](UINT m, WPARAM w, LPARAM l) { return AsOwner(m, w, l); }};
    TestWindow m_helper{m_broker->ServerClassName(), [this](UINT m, WPARAM, LPARAM l) { return AsHelper(m, l); }};
};

TEST_F(BrokerTest, HandsASessionsOperationsToTheHelperAndReportsARefusal) {
    EXPECT_TRUE(m_session.OpenSourceManager());
    EXPECT_THAT(m_actions, ElementsAre(kNoAction, ToInt(MemberId::OpenSourceManager)));
    EXPECT_TRUE(m_ownerWasEnabled);

    EXPECT_EQ(m_broker->DoOperationNoData(MemberId::SelectSource, true), RouteResult::Done);
    EXPECT_FALSE(m_ownerWasEnabled) << "a long action runs behind the wait dialog";
    EXPECT_TRUE(::IsWindowEnabled(m_ownerWindow.get()));

    m_helperAccepts = false;
    EXPECT_FALSE(m_session.OpenSourceManager());
}

TEST_F(BrokerTest, RunsHereWithoutATypeOrAHelperProgram) {
    m_broker->SetBrokerProcessType(0);
    EXPECT_EQ(m_broker->DoOperationNoData(MemberId::OpenSource, true), RouteResult::RunHere);
    m_broker->SetBrokerProcessType(3);
    EXPECT_EQ(m_broker->DoOperationNoData(MemberId::OpenSource, true), RouteResult::RunHere);
    EXPECT_TRUE(m_actions.empty());
}

TEST_F(BrokerTest, RunsOneDeviceActionAndOneFileActionAtATime) {
    using enum MemberId;
    for (const auto& [action, result] : {std::pair{EnableSource, RouteResult::Done},
                                         {OpenSource, RouteResult::Refused},
                                         {LoadFile, RouteResult::Done},
                                         {FileExists, RouteResult::Refused},
                                         {EncodeImage, RouteResult::Done}}) {
        EXPECT_EQ(m_broker->DoOperationNoData(action, false), result) << MemberName(action);
        EXPECT_EQ(m_session.GetErrorCode() == ErrorCode::Busy, result == RouteResult::Refused);
    }
    m_broker->RemoveRunningAction(EnableSource);
    EXPECT_EQ(m_broker->DoOperationNoData(OpenSource, false), RouteResult::Done);
}

TEST_F(BrokerTest, ForwardsSoundRecordsAndFramesOnly) {
    m_broker->DoOperationNoData(MemberId::EnableSource, false);
    const std::string reply(AsText(m_session.SaveTwainBaseforClient(1)));
    EXPECT_TRUE(HelperSends(MemberId::EnableSource, 13, reply));
    EXPECT_TRUE(HelperSends(MemberId::PlayVideo, 25, "frame"));
    EXPECT_FALSE(HelperSends(MemberId::EnableSource, 13, reply + "x"));
    EXPECT_EQ(m_session.GetErrorCode(), ErrorCode::InvalidValue);

    // Neither window takes a stranger's lParam for an address.
    ::SendMessageW(m_brokerWindow, 1435, 0, 0x1234);
    ::SendMessageW(m_ownerWindow.get(), WindowMessage::kNotice, 0, 0x1234);

    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_TRUE(m_notices[0] == std::pair(WPARAM{13}, reply));
    EXPECT_EQ(m_notices[1], std::pair(WPARAM{30}, std::string("frame")));
    EXPECT_EQ(m_broker->DoOperationNoData(MemberId::OpenSource, true), RouteResult::Done) << "the scan has ended";
}

TEST(BrokerProgramTest, FollowsTheProcessType) {
    const auto narrow = BrokerProgramOf(5, R"(C:\Scanx64\)", "Class").value();
    EXPECT_EQ(narrow.executable, R"(C:\Scan\HalvorineScanning.exe)");
    EXPECT_EQ(narrow.controlDllPath, R"(C:\Scanx64\CorvantisCtrl.dll)");
    EXPECT_THAT(narrow.commandLine, testing::EndsWith(R"(" "Class" "TRUE")"));

    const auto wide = BrokerProgramOf(4, R"(C:\Scan\)", "Class").value();
    EXPECT_EQ(wide.executable, R"(C:\Scan\HalvorineScanningx64.exe)");
    EXPECT_THAT(wide.commandLine, testing::EndsWith(R"("FALSE")"));
    EXPECT_FALSE(BrokerProgramOf(6, "", ""));
}

TEST(WaitDialogTest, ShowsProgressAndSpins) {
    const auto check = [](HWND dialog) {
        const auto title = [dialog] {
            char text[32] = {};
            ::GetWindowTextA(dialog, text, sizeof text);
            return std::string(text);
        };
        ::SendMessageW(dialog, WindowMessage::kProgress, 1, 4);
        EXPECT_EQ(title(), "Saving 1/4");
        EXPECT_EQ(::SendDlgItemMessageW(dialog, SWaitDialog::kProgressBar, PBM_GETPOS, 0, 0), 25);
        ::SendMessageW(dialog, WM_TIMER, 1, 0);
        ::SendMessageW(dialog, WM_TIMER, 1, 0);
        EXPECT_EQ(title(), "Saving 1/4\\");
        ::PostMessageW(dialog, WaitDialogMessage::kClose, 0, 0);
    };
    EXPECT_TRUE(ShowWaitDialog({.title = "Saving", .visible = false, .onCreated = check}));
}

}  // namespace
