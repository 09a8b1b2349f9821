// dialog-user HOME [TEXT]: waits for the file dialog of a program in the folder HOME, types the text and presses OK.
// Without a text it cancels; with an empty one it accepts what the dialog suggests. With --leave it only waits for the
// dialog, and leaves it as it is.
#include <string>
#include <string_view>

#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "support/window_search.h"

#include <psapi.h>

namespace {

bool BelongsToHome(HWND window, const std::string& home) {
    const DWORD processId = ProcessOfWindow(window);
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    wchar_t path[MAX_PATH];
    return ::GetModuleFileNameExW(process.get(), nullptr, path, MAX_PATH) && IsInsideFolder(WStringToUtf8(path), home);
}

HWND AwaitWindow(HWND parent, const WindowPredicate& matches) {
    for (;; ::Sleep(kLookAgainMs)) {
        if (const HWND window = FindWindowIf(parent, matches)) return window;
    }
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) {
    if (argumentCount < 2) return 2;
    const std::string home = WStringToUtf8(arguments[1]);
    const HWND dialog = AwaitWindow(nullptr, [&home](HWND window) {
        return IsVisibleOfClass(window, kDialogClass) && BelongsToHome(window, home);
    });
    const HWND nameBox = AwaitWindow(dialog, [](HWND window) { return IsVisibleOfClass(window, L"Edit"); });
    if (argumentCount > 2 && std::wstring_view(arguments[2]) == L"--leave") return 0;

    const bool cancels = argumentCount == 2;
    if (!cancels && *arguments[2]) ::SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arguments[2]));
    return ::PostMessageW(dialog, WM_COMMAND, cancels ? IDCANCEL : IDOK, 0) ? 0 : 1;
}
