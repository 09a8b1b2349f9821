// CBroker: hands a session's device operations to a helper program, for drivers that need another bitness or other
// execution protection than this process has. With process type 0, as every session starts, it does nothing.
//
//     session's thread --kAction--> the broker's window --WM_COPYDATA--> the helper's window
//     owner's window   <--kNotice-- on its own thread   <--WM_COPYDATA--
//
// Every record but a webcam frame opens with a BrokerCopyHeader. The session owns the broker; any thread may call.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/global_block.h"
#include "foundation/handles.h"
#include "twain/session_broker.h"
#include "worker/link/message_parcels.h"

class CTwainBase;

struct SBrokerProgram {
    std::string executable;
    std::string commandLine;
    std::string controlDllPath;
};

// For a BrokerProcessType, 1 to 5, and the library's folder.
std::optional<SBrokerProgram> BrokerProgramOf(int32_t type, const std::string& folder, const std::string& serverClass);

// What the helper sent.
struct SBrokerNotice {
    MemberId action;
    GlobalBlock data;
};

class CBroker final : public ISessionBroker {
public:
    // WindowMessage::kNotice is sent to the session's TWAIN window. wParam is the helper's, or kWebcamFrame; lParam is
    // for TakeNotice.
    static constexpr WPARAM kWebcamFrame = 30;

    explicit CBroker(CTwainBase& owner, int32_t type = 0);
    ~CBroker() override;

    // Without data the session's state is sent. An action that is not waited for runs until RemoveRunningAction.
    RouteResult DoOperation(MemberId action, bool wait, GlobalBlock data);
    RouteResult DoOperationNoData(MemberId action, bool wait) override { return DoOperation(action, wait, {}); }
    void RemoveRunningAction(MemberId action);
    std::optional<SBrokerNotice> TakeNotice(LPARAM ticket) { return m_notices.Take(ticket); }

    void SetBrokerProcessType(int32_t type) override;
    bool IsActive() const override { return m_type != 0; }
    bool IsBrokerServerRunning() const override { return m_window && FindBrokerServer(); }
    std::string ServerClassName() const;

    void DescribeSender(BrokerCopyHeader& header) const override;
    void RememberPeer(const BrokerCopyHeader& header) override;

private:
    enum class ServerNotice : WPARAM { ActionFollows = 0, Exit = 1 };

    struct Action {
        MemberId id;
        bool wait;
        GlobalBlock data;
        HWND waitDialog = nullptr;  // closed when the helper has answered
        std::shared_ptr<std::atomic<bool>> accepted = std::make_shared<std::atomic<bool>>(false);
    };

    // broker.cpp
    bool CheckAndPrepare();
    bool CheckActionCompatible(MemberId action);
    bool HandOver(Action action);
    HWND FindBrokerServer() const;
    bool CreateBrokerServer();
    bool StartBrokerServer();
    void StopClient();
    void NotifyBrokerServer(ServerNotice notice);

    // broker_window.cpp
    bool InitClient();
    void ExitThread();
    void RunClientWindow(HANDLE ready);
    static LRESULT CALLBACK BCWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnAction(LPARAM ticket);
    bool SendAction(Action& action);
    static bool SendRecord(HWND window, WPARAM wParam, ULONG_PTR kind, ByteView bytes);
    bool OnCopyData(WPARAM wParam, const COPYDATASTRUCT* record);
    bool Forward(WPARAM wParam, MemberId action, ByteView data);

    static constexpr UINT kAction = 1435;

    CTwainBase& m_owner;
    std::atomic<int32_t> m_type;
    const std::string m_instanceUuid;
    MessageParcels<Action> m_actions;
    MessageParcels<SBrokerNotice> m_notices;

    std::mutex m_startLock;  // guards the next two, and changes of the window
    std::thread m_clientThread;
    uint32_t m_serverWaitMs = 0;  // since a helper was started that has not shown its window yet
    std::atomic<HWND> m_window = nullptr;

    mutable std::mutex m_lock;  // guards the rest
    std::string m_serverClass;
    std::vector<MemberId> m_runningActions;
    std::optional<BrokerCopyHeader> m_peer;
};
