// A client's two workers, one for scanners and one for everything else, and the running of operations in them.
//
// An operation sends its request and serves it until it ends, pumping the thread's messages. Everything that the
// worker sends for it is applied on that same thread: pages enter the session's list, the session's transfer and file
// events are raised, and the outcome is recorded with the session's SetErrorCode. A transfer that was started always
// ends with OnPostAllTransfers and keeps the pages that arrived, whatever becomes of the worker. One that is cancelled
// still takes the sheet under way, for as long as the session's time-out for a page allows.
//
// Any thread may call, several at once. The owner destroys this before anything that its IWorkerClient uses.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <string_view>

#include "addons/module_shelf.h"
#include "foundation/global_block.h"
#include "service/site_access.h"
#include "twain/session_broker.h"
#include "worker/link/client_proxy.h"
#include "worker/link/worker_client.h"
#include "worker/link/worker_request.h"

class CImageOperator;

class CWorkerLinks {
public:
    // Neither is used before the first operation, so an object may pass itself while it is constructed.
    CWorkerLinks(CImageOperator& session, IWorkerClient& client);

    // The body of the session's hook of that name: a device operation, with the session's state as its request.
    RouteResult DoOperationInNewProcess(MemberId operation);
    // The same for the file worker. An operation record gives the payload of its result, or nothing with the reason
    // recorded. Any other request (a webcam's) is served like a scanner's and gives nothing.
    GlobalBlock DoOperationInNewProcessEx(MemberId operation, GlobalBlock request);
    // Asks the user about a site. None when no answer came.
    SiteDecision AuthenticateInWorker(std::string_view siteText, SiteAccessKind kind, uint32_t language);

    // Records Busy when it is true.
    bool IsScanTaskPending();
    // Ends both workers, and refuses every operation quietly until SetClientProcess is called again.
    void CancelAllPendingOperationAndExit(bool cancelAll);
    // The same, except that a transfer ends as after CancelAllPendingTransfers, with the sheet that is under way.
    void CancelScanAndExit();
    void SetClientProcess(SConnectionOwner client);

    // The page's {"sequence", "type", "x", "y", "wnd", "wnds"}, "wnd" a window's handle in decimal or empty. False, and
    // nothing sent, for a "wnd" that is no such number.
    bool SendEventToScannerUI(const Json::Value& event);
    void PingWorker() { m_scanLink.SendKeepAlive(); }

    // To start a worker ahead of time (CreateTwainServerIfNotExist) or to end it (NotifyServerExit).
    CClientProxy& ScanLink() { return m_scanLink; }
    CClientProxy& NonScanLink() { return m_nonScanLink; }

private:
    bool IsDestroyLater() const;
    RouteResult InterruptScan(MemberId operation);
    bool CancelTransfer();
    bool CanSend(CClientProxy& link, const GlobalBlock& request);
    std::optional<CWorkerRequest::Answer> Deliver(CClientProxy& link, const TaskPackageHeader& header,
                                                  const GlobalBlock& request, const CWorkerRequest::Images& images = {},
                                                  const std::function<void()>& afterWorkerExit = {});
    void ResetAfterWorkerExit();
    void ResetAfterRequestsWorkerExit();
    void OnNotice(Packet packet);
    void OnFileWorkerNotice(Packet packet);
    bool LetFileWorkerGoOfModules();

    CImageOperator& m_session;
    IWorkerClient& m_client;
    CClientProxy m_nonScanLink;
    CClientProxy m_scanLink;
    // The file worker loads the modules; the scan workers load none.
    const RemoteShelf m_fileWorkerShelf{[this] { return LetFileWorkerGoOfModules(); }};
};
