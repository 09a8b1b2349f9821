// Sessions that tests can watch.
#pragma once

#include <gmock/gmock.h>
#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "support/json_of.h"
#include "support/virtual_scanner.h"
#include "twain/twain_base.h"

// Runs everything here, without the driver's dialog, and writes down its events.
class TestSession : public CTwainBase {
public:
    TestSession() {
        m_bShowUI = false;
        SetTWAINWindowHandle(m_window.get(), nullptr);
    }

    // The scanner posts all that it has to say at once, so an empty queue means that it is done.
    void Pump() {
        for (MSG message; ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
            if (!TranslateDSMMessage(message)) ::DispatchMessageW(&message);
        }
    }

    void Scan() {
        events.clear();
        pages.clear();
        ASSERT_TRUE(EnableSource()) << GetErrorText();
        Pump();
    }

    bool Set(TW_UINT16 cap, double value) {
        CapWorkArea().value = value;
        return SetCapability(cap) && SetCapType(TWON_ONEVALUE) && CapSetRouted();
    }

    std::vector<int> PageNumbers() const {
        std::vector<int> numbers;
        for (const GlobalBlock& page : pages) {
            numbers.push_back(ScannedPageNumber(ViewOf(page)));
        }
        return numbers;
    }

    std::string events;  // their names, each with the error that it found, if any
    std::vector<GlobalBlock> pages;
    std::function<void(const std::string& event)> onEvent = [](const std::string&) {};
    bool settingsDialogAsked = false;

    using CTwainBase::m_AppIdentity;
    using CTwainBase::m_bAutoCreateFolder;
    using CTwainBase::m_bDisableAfterAcquire;
    using CTwainBase::m_bShowUI;

private:
    void Note(const std::string& event) {
        events += (events.empty() ? "" : " ") + event;
        if (GetErrorCode() != ErrorCode::Success) events += std::to_string(ToInt(GetErrorCode()));
        onEvent(event);
    }

    int32_t OnBitmapAcquired(SNewImage image) override {
        pages.push_back(std::move(image.data));
        Note("image");
        return 0;
    }
    void OnPreAllTransfers() override { Note("begin"); }
    void OnPreTransfer() override { Note("pre"); }
    void OnPostTransfer() override { Note("post"); }
    void OnPostTransferAsync() override { Note("async"); }
    void OnTransferCancelled() override { Note("cancelled"); }
    void OnTransferError() override { Note("error"); }
    void OnPostAllTransfers() override { Note("end"); }
    void OnSourceUIClose() override { Note("closed"); }
    bool IsTaskPending(MemberId id) override { return settingsDialogAsked && id == MemberId::EnableSourceUI; }

    UniqueWindow m_window{
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)};
};

// The service's end: everything routed runs in `worker`, and only the two records pass between them.
class RemoteSession : public TestSession {
public:
    TestSession worker;

private:
    RouteResult DoOperationInNewProcess(MemberId id, bool) override {
        EXPECT_TRUE(worker.LoadTwainBaseforServer(SaveTwainBaseforServer()));
        EXPECT_TRUE(worker.RunRoutedOperation(id).has_value()) << MemberName(id);
        EXPECT_TRUE(LoadTwainBaseforClient(worker.SaveTwainBaseforClient(1)));
        return RouteResult::Done;
    }
};

// A script with these members, for small pages and with a trace.
inline std::string Script(const std::string& members = "") {
    return R"({"resolution": 100, "trace": true)" + (members.empty() ? "" : ", " + members) + "}";
}
