// The scanner's own window, with two buttons. It is modeless, and lives on the application's thread.
#pragma once

#include <functional>
#include <string>

#include "foundation/handles.h"

class CDialog {
public:
    // The handler gets IDOK for the first button, and IDCANCEL for the other and for closing the window.
    CDialog(HWND owner, const std::wstring& title, const wchar_t* okText, std::function<void(int button)> onButton);
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;
    ~CDialog();

    // Queues the press, as that of a person would be.
    void Press(int button) const;
    // True when the message was the dialog's, and has been dealt with.
    bool Process(MSG& message) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::function<void(int)> m_onButton;
    UniqueWindow m_window;
};
