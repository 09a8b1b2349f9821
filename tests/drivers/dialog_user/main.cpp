// dialog-user HOME [TEXT]: waits for the file dialog of a program in the folder HOME, types the text and presses OK.
// Without a text it cancels; with an empty one it accepts what the dialog suggests.
#include <string>
#include <string_view>

#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"

#include <psapi.h>

namespace {

constexpr DWORD kLookAgainMs = 10;

bool IsVisibleOfClass(HWND window, std::wstring_view className) {
    wchar_t name[MAX_PATH] = {};
    ::GetClassNameW(window, name, MAX_PATH);
    return ::IsWindowVisible(window) && className == name;
}

// Other tests show their dialogs on the same desktop.
bool BelongsToHome(HWND window, const std::string& home) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    wchar_t path[MAX_PATH];
    return ::GetModuleFileNameExW(process.get(), nullptr, path, MAX_PATH) && IsInsideFolder(WStringToUtf8(path), home);
}

// The first descendant that matches; without a parent, the first top-level window.
template <class Predicate>
HWND FindWindowIf(HWND parent, Predicate matches) {
    struct Search {
        Predicate matches;
        HWND found = nullptr;
    } search{matches};
    const WNDENUMPROC visit = [](HWND window, LPARAM context) -> BOOL {
        auto& state = *reinterpret_cast<Search*>(context);
        if (state.matches(window)) state.found = window;
        return !state.found;
    };
    const auto context = reinterpret_cast<LPARAM>(&search);
    parent ? ::EnumChildWindows(parent, visit, context) : ::EnumWindows(visit, context);
    return search.found;
}

template <class Predicate>
HWND AwaitWindow(HWND parent, Predicate matches) {
    for (;; ::Sleep(kLookAgainMs)) {
        if (const HWND window = FindWindowIf(parent, matches)) return window;
    }
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) {
    if (argumentCount < 2) return 2;
    const std::string home = WStringToUtf8(arguments[1]);
    const HWND dialog = AwaitWindow(
        nullptr, [&home](HWND window) { return IsVisibleOfClass(window, L"#32770") && BelongsToHome(window, home); });
    const HWND nameBox = AwaitWindow(dialog, [](HWND window) { return IsVisibleOfClass(window, L"Edit"); });

    const bool cancels = argumentCount == 2;
    if (!cancels && *arguments[2]) ::SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arguments[2]));
    return ::PostMessageW(dialog, WM_COMMAND, cancels ? IDCANCEL : IDOK, 0) ? 0 : 1;
}
