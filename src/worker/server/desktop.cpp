#include "worker/server/desktop.h"

#include <dwmapi.h>
#include <objidl.h>
#include <tlhelp32.h>

#include <gdiplus.h>

#include <algorithm>
#include <ranges>

#include "foundation/error_code.h"
#include "foundation/handles.h"
#include "foundation/log.h"
#include "imageio/gdi_plus.h"
#include "imageio/memory_stream.h"
#include "twain/session_log.h"

namespace {

using UniqueBitmap = UniqueGdiObject<HBITMAP>;

BOOL CALLBACK AddIfUsable(HWND window, LPARAM list) {
    if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> ListUsableWindows() {
    std::vector<HWND> windows;
    ::EnumWindows(AddIfUsable, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

DWORD ProcessOf(HWND window) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    return processId;
}

// Children first, then their children.
std::vector<DWORD> DescendantsOf(DWORD ancestor) {
    std::vector<PROCESSENTRY32W> processes;
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL found = ::Process32FirstW(snapshot.get(), &entry); found;
         found = ::Process32NextW(snapshot.get(), &entry)) {
        processes.push_back(entry);
    }

    // Process ids are reused, so the parents may form a ring.
    std::vector<DWORD> family = {ancestor};
    for (size_t parent = 0; parent < family.size(); ++parent) {
        for (const PROCESSENTRY32W& process : processes) {
            const bool isNew = std::ranges::find(family, process.th32ProcessID) == family.end();
            if (isNew && process.th32ParentProcessID == family[parent]) family.push_back(process.th32ProcessID);
        }
    }
    family.erase(family.begin());
    return family;
}

// Without the invisible border that the window manager adds, where there is one to ask.
RECT FrameOf(HWND window) {
    static const UniqueModule manager(::LoadLibraryExW(L"Dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    static const auto getAttribute =
        manager ? GetModuleEntry<decltype(&::DwmGetWindowAttribute)>(manager.get(), "DwmGetWindowAttribute") : nullptr;

    RECT frame{};
    if (!getAttribute || FAILED(getAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame))) {
        ::GetWindowRect(window, &frame);
    }
    return frame;
}

void ClickAt(int x, int y) {
    constexpr int kAbsoluteRange = 65535;
    const auto scaled = [](int position, int metric) {
        return position * (kAbsoluteRange / std::max(::GetSystemMetrics(metric) - 1, 1));
    };
    POINT before{};
    POINT during{};
    POINT after{};
    INPUT click{.type = INPUT_MOUSE};
    click.mi = {.dx = scaled(x, SM_CXSCREEN),
                .dy = scaled(y, SM_CYSCREEN),
                .dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP};

    ::GetCursorPos(&before);
    ::SetCursorPos(x, y);
    ::GetCursorPos(&during);
    const UINT sent = ::SendInput(1, &click, sizeof click);
    const DWORD error = ::GetLastError();
    ::SetCursorPos(before.x, before.y);
    ::GetCursorPos(&after);
    LogTrace(
        "cur pos(%ld, %ld), want pos(%d, %d), after set cur pos(%ld, %ld), after set back pos(%ld, %ld), "
        "SendInput:%u-%lu",
        before.x, before.y, x, y, during.x, during.y, after.x, after.y, sent, error);
}

void ClickWindowTitle(HWND window) {
    constexpr int kBelowTopEdge = 3;
    const RECT frame = FrameOf(window);
    ClickAt((frame.left + frame.right) / 2, frame.top + kBelowTopEdge);
}

// A window prints all of its rectangle, of which the frame is the part to be seen.
void PaintWindow(HWND window, HDC screen, HDC picture, POINT pictureOrigin) {
    RECT whole{};
    ::GetWindowRect(window, &whole);
    const UniqueDC context(::CreateCompatibleDC(screen));
    const UniqueBitmap bitmap(::CreateCompatibleBitmap(screen, whole.right - whole.left, whole.bottom - whole.top));
    if (!context || !bitmap) return;
    const SelectedObject selected(context.get(), bitmap.get());
    if (!::PrintWindow(window, context.get(), 0)) return;

    const RECT frame = FrameOf(window);
    ::BitBlt(picture, frame.left - pictureOrigin.x, frame.top - pictureOrigin.y, frame.right - frame.left,
             frame.bottom - frame.top, context.get(), frame.left - whole.left, frame.top - whole.top, SRCCOPY);
}

UniqueBitmap ComposePicture(std::span<const HWND> windows) {
    RECT bounds{};
    for (const HWND window : windows) {
        const RECT frame = FrameOf(window);
        ::UnionRect(&bounds, &bounds, &frame);
    }
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;

    const WindowDC screen;
    const UniqueDC context(::CreateCompatibleDC(screen.get()));
    UniqueBitmap picture(::CreateCompatibleBitmap(screen.get(), width, height));
    if (!context || !picture) return {};

    const SelectedObject selected(context.get(), picture.get());
    ::PatBlt(context.get(), 0, 0, width, height, WHITENESS);
    for (const HWND window : windows | std::views::reverse) {
        PaintWindow(window, screen.get(), context.get(), {bounds.left, bounds.top});
    }
    return picture;
}

GlobalBlock CaptureWindow(HBITMAP picture) {
    const GdiplusSession session;
    const std::optional<CLSID> encoder = GetEncoderClsid(L"image/png");
    const ComPtr<CMemoryStream> stream = CMemoryStream::Create();
    const Gdiplus::Status status =
        encoder ? Gdiplus::Bitmap(picture, nullptr).Save(stream.get(), &*encoder, nullptr) : Gdiplus::GenericError;
    if (status == Gdiplus::Ok) return stream->Buffer().Detach();
    LogDebug("CaptureWindow::Save: %d", static_cast<int>(status));
    return {};
}

}  // namespace

std::vector<HWND> CollectScannerWindows(uint32_t processId, HWND owner) {
    const std::vector<HWND> all = ListUsableWindows();
    std::vector<HWND> windows;
    std::ranges::copy_if(all, std::back_inserter(windows), [&](HWND window) {
        return ProcessOf(window) == processId || (owner && ::GetWindow(window, GW_OWNER) == owner);
    });
    if (!windows.empty()) return windows;

    for (const DWORD descendant : DescendantsOf(processId)) {
        std::ranges::copy_if(all, std::back_inserter(windows),
                             [&](HWND window) { return ProcessOf(window) == descendant; });
    }
    return windows;
}

void CloseOwnWindows() {
    for (const HWND window : ListUsableWindows()) {
        if (ProcessOf(window) == ::GetCurrentProcessId()) ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

void RaiseWindow(HWND window) {
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void ForceForegroundWindow(HWND window) {
    if (!::IsWindow(window)) return;
    // Only a thread that shares the foreground's input may hand the foreground on.
    const DWORD foregroundThread = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    ::AttachThreadInput(::GetCurrentThreadId(), foregroundThread, TRUE);

    RaiseWindow(window);
    const BOOL taken = ::SetForegroundWindow(window);
    const DWORD error = ::GetLastError();
    LogTrace("set window %x to forground %d-%lu, current is %x", HandleBits(window), taken, error,
             HandleBits(::GetForegroundWindow()));
    if (!taken) ClickWindowTitle(window);
    ::SetFocus(window);
    ::SetActiveWindow(window);

    ::AttachThreadInput(::GetCurrentThreadId(), foregroundThread, FALSE);
}

GlobalBlock CaptureWindows(std::span<const HWND> windows) {
    const UniqueBitmap picture = ComposePicture(windows);
    return picture ? CaptureWindow(picture.get()) : GlobalBlock();
}
