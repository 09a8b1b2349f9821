/*
 * Checks helpers that lean on the system: waits that go on serving the thread's windows, window
 * placement, version resources, local addresses, identifiers and the recognition of file types.
 * The wait tests depend on order, since a signal or a quit request left by one step is what the
 * next one looks at.
 */
#include <gmock/gmock.h>

#include <regex>
#include <thread>

#include "foundation/clock.h"
#include "foundation/file_version_info.h"
#include "foundation/handles.h"
#include "foundation/identifiers.h"
#include "foundation/image_file_type.h"
#include "foundation/system_utils.h"
#include "foundation/wait.h"

using namespace std::literals;

namespace {

UniqueWindow MakeWindow(HWND owner, int left, int top, int width, int height) {
    return UniqueWindow(
        ::CreateWindowW(L"STATIC", L"", WS_POPUP, left, top, width, height, owner, nullptr, nullptr, nullptr));
}

TEST(Wait, ServesTheThreadsWindowsAndKeepsAQuitRequest) {
    const UniqueWindow window = MakeWindow(nullptr, 0, 0, 1, 1);
    ASSERT_TRUE(window);
    const Event answered;
    // SendMessage returns only when the window's thread has handled the message, so the event is
    // set only if the wait below serves messages. Declared last, the thread is joined before the
    // window and the event go.
    const std::jthread sender([&] {
        ::SendMessageW(window.get(), WM_NULL, 0, 0);
        answered.Set();
    });
    ::PostQuitMessage(7);
    EXPECT_TRUE(WaitForObjectPumpingMessages(answered.get()));
    // The first wait has used up the signal, so this one must run into its timeout, and the
    // pending quit request must not end it as a success.
    EXPECT_FALSE(WaitForObjectPumpingMessages(answered.get(), 10));

    MSG message;
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(Wait, TellsWhichObjectAndEndsOnABadHandle) {
    // With manual reset, the wait for any object leaves the second event set; otherwise the wait
    // for both, which has no time limit, would never return.
    const Event first(Event::Kind::ManualReset);
    const Event second(Event::Kind::ManualReset);
    const HANDLE both[] = {first.get(), second.get()};
    second.Set();
    EXPECT_EQ(WaitForAnyPumpingMessages(both, 0), 1u);
    EXPECT_FALSE(WaitForAllPumpingMessages(both, 0));
    first.Set();
    EXPECT_TRUE(WaitForAllPumpingMessages(both));
    EXPECT_FALSE(WaitForObjectPumpingMessages(nullptr));
}

TEST(System, CentresAWindowOverItsOwner) {
    const UniqueWindow owner = MakeWindow(nullptr, 100, 50, 301, 200);
    const UniqueWindow window = MakeWindow(owner.get(), 0, 0, 100, 60);
    CenterWindow(window.get());
    RECT place{};
    ::GetWindowRect(window.get(), &place);
    // The left edge is 100 + (301 - 100) / 2 = 200, the half pixel being dropped, and the top edge
    // is 50 + (200 - 60) / 2 = 120.
    EXPECT_EQ(std::tuple(place.left, place.top, place.right, place.bottom), std::tuple(200, 120, 300, 180));
}

TEST(System, ReadsAVersionResource) {
    const CFileVersionInfo kernel("C:\\windows\\system32\\kernel32.dll");
    // The class excludes a zero character, so a terminator left over from the resource would fail
    // the match.
    EXPECT_TRUE(std::regex_search(kernel.GetFileVersion(), std::regex(R"(^\d+\.\d+\.[^\x00]+$)")));
    EXPECT_EQ(kernel.GetStringValue("NoSuchValue"), "");
    EXPECT_EQ(CFileVersionInfo("missing.dll").GetFileVersion(), "");
}

TEST(System, LoopbackIsNotALocalAddress) {
    EXPECT_THAT(GetLocalIPv4Addresses(), testing::Not(testing::Contains("127.0.0.1")));
}

TEST(Identifiers, HaveTheirForm) {
    EXPECT_TRUE(std::regex_match(NewUuidString(), std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
    EXPECT_NE(NewUuidString(), NewUuidString());

    // The first eleven hex digits of a uid are the time in milliseconds, and the rest is a number
    // that grows by one from call to call.
    constexpr size_t kTimeDigits = 11;
    const int64_t before = UnixTimeMs();
    const std::string first = GenerateUid();
    const std::string second = GenerateUid();
    const auto hex = [](const std::string& digits) { return std::stoll(digits, nullptr, 16); };
    EXPECT_GE(hex(first.substr(0, kTimeDigits)), before);
    EXPECT_LE(hex(first.substr(0, kTimeDigits)), UnixTimeMs());
    EXPECT_EQ(hex(second.substr(kTimeDigits)), hex(first.substr(kTimeDigits)) + 1);
}

TEST(FileTypes, AreRecognisedByTheirFirstBytes) {
    using enum ImageFileType;
    // The two functions judge differently. Three bytes are enough for the JPEG MIME type but not
    // for the image type, while a PNG's MIME type needs its whole signature. A PDF header may come
    // later for the image type if its five characters end within 1,024 bytes: 1019 + 5 just fits,
    // 1020 + 5 does not.
    const std::tuple<std::string, ImageFileType, std::string_view> cases[] = {
        {"\xFF\xD8\xFF\xE0", Jpeg, "image/jpeg"},
        {"\xFF\xD8\xFF", Undetected, "image/jpeg"},
        {"\x89PNG\r\n\x1A\n.", Png, "image/png"},
        {"\x89PNG.....", Png, ""},
        {"BM..", Bmp, "image/bmp"},
        {"II*\0."s, Tiff, "image/tiff"},
        {"MM\0*."s, Tiff, "image/tiff"},
        {"II+\0."s, Undetected, "image/tiff"},
        {"GIF89a", Gif, ""},
        {"\xFF\x4F\xFF\x51", Jpeg2000, ""},
        {"\0\0\0\x0CjP  "s, Jpeg2000, ""},
        {"%pdf-", Pdf, "application/pdf"},
        {std::string(1019, ' ') + "%PDF-1.7", Pdf, ""},
        {std::string(1020, ' ') + "%PDF-1.7", Undetected, ""},
        {"", Undetected, ""},
    };
    for (const auto& [data, type, mime] : cases) {
        SCOPED_TRACE(testing::PrintToString(data));
        EXPECT_EQ(GetImageTypeFromBytes(AsBytes(data)), type);
        EXPECT_EQ(GetMimeTypeFromData(AsBytes(data)).value_or(""), mime);
    }
    EXPECT_EQ(GetMimeTypeFromData(AsBytes("%PDF-"), PdfMimeType::OctetStream), "application/octet-stream");
}

}  // namespace
