#include "worker/link/wait_dialog.h"

#include <commctrl.h>

#include <string_view>

#include "foundation/string_utils.h"
#include "foundation/system_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/this_module.h"

namespace {

constexpr UINT kAnimationPeriodMs = 200;
constexpr std::string_view kSpinner = "_\\|/";

// Without menu, class, title or controls; the bar is added when the dialog exists.
struct alignas(DWORD) EmptyDialog {
    DLGTEMPLATE frame = {.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME, .cx = 180, .cy = 14};
    WORD nothing[3] = {};
};

struct DialogState {
    SWaitDialog options;
    std::string shownTitle = options.title;
    size_t step = 0;
};

void SetWaitText(HWND dialog, DialogState& state, std::string text) {
    state.shownTitle = std::move(text);
    ::SetWindowTextW(dialog, Utf8ToWString(state.shownTitle).c_str());
}

void SetPercent(HWND dialog, WPARAM percent) {
    ::SendDlgItemMessageW(dialog, SWaitDialog::kProgressBar, PBM_SETPOS, percent, 0);
}

void Initialize(HWND dialog, DialogState& state) {
    RECT inside{};
    ::GetClientRect(dialog, &inside);
    ::CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, inside.right, inside.bottom, dialog,
                      reinterpret_cast<HMENU>(SWaitDialog::kProgressBar), GetThisModule(), nullptr);
    CenterWindow(dialog);
    SetWaitText(dialog, state, state.options.title);
    if (state.options.animated) ::SetTimer(dialog, 1, kAnimationPeriodMs, nullptr);
    state.options.onCreated(dialog);
}

void Animate(HWND dialog, DialogState& state) {
    constexpr size_t kBarPositions = 7;
    constexpr size_t kPercentPerPosition = 10;

    std::string title = state.shownTitle;
    if (!title.empty() && kSpinner.find(title.back()) != kSpinner.npos) title.pop_back();
    SetWaitText(dialog, state, title + kSpinner[state.step % kSpinner.size()]);
    SetPercent(dialog, state.step % kBarPositions * kPercentPerPosition);
    ++state.step;
}

void ShowProgress(HWND dialog, DialogState& state, int done, int total) {
    SetWaitText(dialog, state, FormatString("%s %d/%d", state.options.title.c_str(), done, total));
    if (total > 0) SetPercent(dialog, int64_t{done} * 100 / total);
}

INT_PTR CALLBACK WaitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    if (!state && message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Initialize(dialog, *reinterpret_cast<DialogState*>(lParam));
        return TRUE;
    }
    if (!state) return FALSE;

    switch (message) {
    case WM_TIMER: Animate(dialog, *state); return TRUE;
    case WindowMessage::kProgress:
        ShowProgress(dialog, *state, static_cast<int>(wParam), static_cast<int>(lParam));
        return TRUE;
    case WaitDialogMessage::kClose: ::EndDialog(dialog, LOWORD(wParam)); return TRUE;
    case WM_WINDOWPOSCHANGING:
        if (!state->options.visible) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

bool ShowWaitDialog(SWaitDialog options) {
    ::InitCommonControls();
    const EmptyDialog layout;
    DialogState state{std::move(options)};
    return ::DialogBoxIndirectParamW(GetThisModule(), &layout.frame, state.options.parent, WaitDialogProc,
                                     reinterpret_cast<LPARAM>(&state)) != -1;
}
