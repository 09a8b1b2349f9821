// Finding the windows that a test works. Other tests show theirs on the same desktop, so a title or a class alone does
// not tell a window: every search must also ask whose it is.
#pragma once

#include <functional>
#include <string_view>

#include "foundation/win32.h"

using WindowPredicate = std::function<bool(HWND)>;

inline constexpr std::wstring_view kDialogClass = L"#32770";

// Windows announce themselves to nobody, so whoever waits for one looks again after this long.
inline constexpr DWORD kLookAgainMs = 10;

inline bool IsVisibleOfClass(HWND window, std::wstring_view className) {
    wchar_t name[MAX_PATH] = {};
    ::GetClassNameW(window, name, MAX_PATH);
    return ::IsWindowVisible(window) && className == name;
}

inline DWORD ProcessOfWindow(HWND window) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    return processId;
}

struct WindowSearch {
    const WindowPredicate& matches;
    HWND found = nullptr;

    static BOOL CALLBACK Visit(HWND window, LPARAM context) {
        auto& state = *reinterpret_cast<WindowSearch*>(context);
        if (state.matches(window)) state.found = window;
        return !state.found;
    }
};

// The first descendant that matches; without a parent, the first top-level window.
inline HWND FindWindowIf(HWND parent, const WindowPredicate& matches) {
    WindowSearch search{matches};
    const auto context = reinterpret_cast<LPARAM>(&search);
    parent ? ::EnumChildWindows(parent, WindowSearch::Visit, context) : ::EnumWindows(WindowSearch::Visit, context);
    return search.found;
}

inline HWND FindControl(HWND dialog, std::wstring_view className) {
    return FindWindowIf(dialog, [className](HWND window) { return IsVisibleOfClass(window, className); });
}

// The topmost dialog that the calling thread shows.
inline HWND FindOwnDialog() {
    return FindWindowIf(nullptr, [](HWND window) {
        return ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId() &&
               IsVisibleOfClass(window, kDialogClass);
    });
}
