// The broker's own thread and its hidden window, through which everything to and from the helper passes in turn.
#include "foundation/log.h"
#include "foundation/mem_buffer.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/this_module.h"
#include "foundation/window_messages.h"
#include "twain/session_log.h"
#include "twain/twain_base.h"
#include "worker/link/broker.h"
#include "worker/link/packet.h"
#include "worker/link/wait_dialog.h"
#include "worker/link/worker_names.h"

namespace {

// What an owner that takes no notices can be made to hold.
constexpr size_t kMaxWaitingNotices = 64;

bool HasCopyHeader(ByteView record) {
    CMemBuffer buffer(record);
    return ReadCopyHeader(buffer).has_value();
}

}  // namespace

bool CBroker::InitClient() {
    const Event ready;
    if (!ready) return false;
    m_clientThread = std::thread(&CBroker::RunClientWindow, this, ready.get());
    ready.Wait();
    if (!m_window) m_clientThread.join();
    return m_window != nullptr;
}

void CBroker::ExitThread() {
    LogTrace("CBroker::ExitThread: m_hBrokerClientWnd=%x", HandleBits(m_window));
    ::PostMessageW(m_window.exchange(nullptr), WM_QUIT, 0, 0);
    m_clientThread.join();
}

void CBroker::RunClientWindow(HANDLE ready) {
    const std::wstring className = Utf8ToWString(
        FormatString("Halvorine_DEP_BrokerC_%s_%lu_%lu", kWorkerVersion, ::GetCurrentThreadId(), ::GetTickCount()));
    const WNDCLASSW windowClass = {
        .lpfnWndProc = BCWndProc, .hInstance = GetThisModule(), .lpszClassName = className.c_str()};
    ::RegisterClassW(&windowClass);

    constexpr DWORD kUnobtrusive = WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY;
    UniqueWindow window(::CreateWindowExW(kUnobtrusive, className.c_str(), nullptr, WS_POPUP, 0, 0, 0, 0, nullptr,
                                          nullptr, GetThisModule(), nullptr));
    ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_window = window.get();
    ::SetEvent(ready);

    MSG message;
    while (window && ::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    window.reset();
    ::UnregisterClassW(className.c_str(), GetThisModule());
}

LRESULT CALLBACK CBroker::BCWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* const broker = reinterpret_cast<CBroker*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (broker && message == WM_COPYDATA) return broker->OnCopyData(wParam, reinterpret_cast<COPYDATASTRUCT*>(lParam));
    if (broker && message == kAction) {
        broker->OnAction(lParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void CBroker::OnAction(LPARAM ticket) {
    std::optional<Action> action = m_actions.Take(ticket);
    if (!action) return;
    *action->accepted = SendAction(*action);
    if (action->waitDialog) ::PostMessageW(action->waitDialog, WaitDialogMessage::kClose, 0, 0);
}

bool CBroker::SendAction(Action& action) {
    const HWND server = FindBrokerServer();
    if (!server) return false;
    if (!action.data) action.data = m_owner.SaveTwainBaseforServer();
    if (!action.data) {
        LogTrace("CBroker::SaveTwainBaseforServer failed");
        return false;
    }

    NotifyBrokerServer(ServerNotice::ActionFollows);
    if (SendRecord(server, action.wait && !action.waitDialog, ToInt(action.id), action.data)) return true;
    LogTrace("CBroker::SendMessage failed, %x, %lu", HandleBits(server), ::GetLastError());
    return false;
}

bool CBroker::SendRecord(HWND window, WPARAM wParam, ULONG_PTR kind, ByteView bytes) {
    COPYDATASTRUCT record = {kind, static_cast<DWORD>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
    return ::SendMessageW(window, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&record)) != 0;
}

bool CBroker::OnCopyData(WPARAM wParam, const COPYDATASTRUCT* record) {
    if (!record) return false;
    const auto action = static_cast<MemberId>(record->dwData);
    const ByteView data(static_cast<const uint8_t*>(record->lpData), record->lpData ? record->cbData : 0);
    if (action == MemberId::PlayVideo && wParam == ToInt(PacketEvent::WebcamFrame)) {
        return Forward(kWebcamFrame, action, data);
    }

    if (!HasCopyHeader(data)) {
        LogTrace("CBroker::BCWndProc null copy data");
    } else if (Forward(wParam, action, data)) {
        return true;
    } else {
        NotifyBrokerServer(ServerNotice::Exit);
    }
    m_owner.SetErrorCode(ErrorCode::InvalidValue);
    RemoveRunningAction(action);
    return false;
}

bool CBroker::Forward(WPARAM wParam, MemberId action, ByteView data) {
    const HWND owner = m_owner.GetTWAINWindowHandle();
    GlobalBlock copy = GlobalBlock::CopyOf(data);
    if (!owner || !copy || m_notices.Count() >= kMaxWaitingNotices) return false;

    const LPARAM ticket = m_notices.Put({action, std::move(copy)});
    const BOOL sent = ::SendNotifyMessageW(owner, WindowMessage::kNotice, wParam, ticket);
    LogTrace("CBroker::BCWndProc SendNotifyMessage %d %u %llu %zu", sent, ToInt(action), uint64_t{wParam}, data.size());
    if (!sent) m_notices.Take(ticket);
    return sent;
}
