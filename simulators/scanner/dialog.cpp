/*
 * Shows a small window with two buttons and passes their presses to one handler. The constructor
 * registers the window class, creates the window and stores the object's address in it; WindowProc
 * finds the object again through that address. The destructor takes down the window, then the
 * class.
 */
#include "dialog.h"

#include "foundation/this_module.h"

namespace {

constexpr wchar_t kClassName[] = L"VirtualScannerDialog";

void AddButton(HWND dialog, int id, const wchar_t* text, int left) {
    ::CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, left, 40, 110, 32, dialog,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetThisModule(), nullptr);
}

}  // namespace

CDialog::CDialog(HWND owner, const std::wstring& title, const wchar_t* okText, std::function<void(int)> onButton)
    : m_onButton(std::move(onButton)) {
    const WNDCLASSW windowClass = {.lpfnWndProc = WindowProc,
                                   .hInstance = GetThisModule(),
                                   .hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE),
                                   .lpszClassName = kClassName};
    ::RegisterClassW(&windowClass);
    m_window.reset(::CreateWindowExW(0, kClassName, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 300,
                                     140, owner, nullptr, GetThisModule(), nullptr));
    ::SetWindowLongPtrW(m_window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    AddButton(m_window.get(), IDOK, okText, 25);
    AddButton(m_window.get(), IDCANCEL, L"Close", 160);
    ::ShowWindow(m_window.get(), SW_SHOW);
}

CDialog::~CDialog() {
    // Windows does not unregister a class while a window of it exists, so this can't be left to
    // the member's own destructor, which runs later.
    m_window.reset();
    ::UnregisterClassW(kClassName, GetThisModule());
}

void CDialog::Press(int button) const {
    ::PostMessageW(m_window.get(), WM_COMMAND, button, 0);
}

bool CDialog::Process(MSG& message) const {
    return ::IsDialogMessageW(m_window.get(), &message);
}

LRESULT CALLBACK CDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* dialog = reinterpret_cast<const CDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent during creation arrive before the address is stored, and get the default
    // treatment.
    if (!dialog || (message != WM_COMMAND && message != WM_CLOSE))
        return ::DefWindowProcW(window, message, wParam, lParam);
    // WM_CLOSE ends here, so closing the window reports IDCANCEL without destroying it. A button's
    // id is in the low word.
    dialog->m_onButton(message == WM_CLOSE ? IDCANCEL : LOWORD(wParam));
    return 0;
}
