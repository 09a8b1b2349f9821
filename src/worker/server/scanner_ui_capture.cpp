/*
 * Pictures the driver's windows and passes the result as JSON to the given sender, leaving out a
 * picture equal to the last one. Enable opens the way, Capture gathers, encodes and compares, and
 * Reset closes it again. The lock covers the state and the sending but not the picturing, so
 * Capture looks at the enabled flag twice.
 */
#include "worker/server/scanner_ui_capture.h"

#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "worker/link/packet.h"
#include "worker/server/desktop.h"

namespace {

constexpr char kEmptyCapture[] = R"({"sequence": 0, "wnds":"", "screen":[]})";

std::vector<std::string> HandleTexts(std::span<const HWND> windows) {
    std::vector<std::string> texts;
    for (const HWND window : windows)
        texts.push_back(std::to_string(reinterpret_cast<intptr_t>(window)));
    return texts;
}

std::string PictureUrl(std::span<const HWND> windows) {
    const GlobalBlock png = windows.empty() ? GlobalBlock() : CaptureWindows(windows);
    return png.empty() ? "" : "data:image/png;base64," + Base64Encode(png);
}

std::string CaptureJson(std::span<const std::string> windows, const std::string& picture) {
    std::string json = FormatString(R"({"sequence": %d, "wnds": "%s", "screen" : [)", NextPacketSequence(),
                                    JoinStrings(windows, ";").c_str());
    // A picture exists only if there was at least one window, so front() is valid here. Handles 12
    // and 34 give "12;34" as wnds and 12 as wnd.
    if (!picture.empty()) json += R"({"wnd":)" + windows.front() + R"(, "img":")" + picture + R"("})";
    return json + "]}";
}

}  // namespace

void CScannerUICapture::Enable() {
    const std::scoped_lock lock(m_lock);
    m_enabled = true;
}

bool CScannerUICapture::Capture(HWND owner) {
    if (const std::scoped_lock lock(m_lock); !m_enabled) return false;
    // Unlocked: the windows print themselves on their own thread, which may be about to reset.
    const std::vector<HWND> windows = CollectScannerWindows(::GetCurrentProcessId(), owner);
    std::string picture = PictureUrl(windows);

    const std::scoped_lock lock(m_lock);
    // A reset may have come while the windows were pictured, and its empty capture must stay the
    // last word.
    if (!m_enabled) return false;
    m_captured = true;
    if (picture == m_lastPicture) return true;
    m_lastPicture = std::move(picture);

    const std::vector<std::string> handles = HandleTexts(windows);
    LogTrace("send captured screen msg count=%zu wnds=%s:", handles.size(), JoinStrings(handles, ";").c_str());
    m_send(CaptureJson(handles, m_lastPicture));
    return true;
}

void CScannerUICapture::Reset() {
    const std::scoped_lock lock(m_lock);
    m_enabled = false;
    // Forgotten, so that after the next Enable a picture is sent even if it has not changed.
    m_lastPicture.clear();
    if (std::exchange(m_captured, false)) m_send(kEmptyCapture);
}
