#include <gtest/gtest.h>

#include <thread>

#include "transfer/ftp_connection.h"

namespace {

using UploadDownload::WinInet::CInternetHandles;

bool IsOpen(HINTERNET handle) {
    DWORD type = 0;
    DWORD size = sizeof type;
    return ::InternetQueryOptionA(handle, INTERNET_OPTION_HANDLE_TYPE, &type, &size);
}

// WinInet frees the object that a call is making once the handle that it is made from is closed, while the call goes on
// to use it: a give-up on another thread leaves the closing to the end of the call.
TEST(InternetHandles, ClosedMeanwhileAreClosedOnceTheHandleBeingMadeIsMade) {
    CInternetHandles handles;
    const HINTERNET session =
        handles.Adopt([] { return ::InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0); });
    ASSERT_TRUE(session);

    bool openDuringTheCall = false;
    const HINTERNET made = handles.Adopt([&] {
        std::thread([&] { handles.CloseAll(); }).join();
        openDuringTheCall = IsOpen(session);
        return ::InternetConnectA(session, "localhost", INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 0);
    });
    EXPECT_TRUE(openDuringTheCall);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    EXPECT_FALSE(IsOpen(session));
}

}  // namespace
