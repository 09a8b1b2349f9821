// A small dialog with a progress bar, for the length of an operation. Even unseen it is of use: being modal, it keeps
// its parent disabled and the thread's messages flowing.
#pragma once

#include <functional>
#include <string>

#include "foundation/win32.h"
#include "foundation/window_messages.h"

// Any thread may send or post these to the dialog, and WindowMessage::kProgress.
namespace WaitDialogMessage {
inline constexpr UINT kClose = 1445;  // the low word of wParam is the result
}  // namespace WaitDialogMessage

struct SWaitDialog {
    static constexpr int kProgressBar = 201;

    std::string title;
    HWND parent = nullptr;
    bool visible = true;
    bool animated = true;                        // the title spins and the bar moves
    std::function<void(HWND dialog)> onCreated;  // not empty
};

// Returns when the dialog has been closed; false when it could not be made.
bool ShowWaitDialog(SWaitDialog options);
