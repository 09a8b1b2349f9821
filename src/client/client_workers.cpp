// Where the class chain and the worker links meet.
#include "addons/webcam_manager.h"
#include "client/twain_client.h"

void CTwainClient::StartWorkerLink() {
    // A start that fails is tried again, and reported, by the first operation that needs the worker.
    m_links.ScanLink().CreateTwainServerIfNotExist(WorkerStart::InBackground);
}

void CTwainClient::CloseWorkerProcess() {
    ClearError();
    m_links.NonScanLink().NotifyServerExit("CloseWorkerProcess");
    m_links.ScanLink().NotifyServerExit("CloseWorkerProcess");
}

RouteResult CTwainClient::DoOperationInNewProcess(MemberId operation, bool /*wait*/) {
    return m_links.DoOperationInNewProcess(operation);
}

GlobalBlock CTwainClient::DoOperationInNewProcessEx(MemberId operation, GlobalBlock request) {
    return m_links.DoOperationInNewProcessEx(operation, std::move(request));
}

SiteDecision CTwainClient::AuthenticateInWorker(const std::string& siteText, SiteAccessKind kind, uint32_t language) {
    return m_links.AuthenticateInWorker(siteText, kind, language);
}

SSourceUISettings CTwainClient::GetSourceUISettings() const {
    const std::scoped_lock lock(m_stateLock);
    return {.showUI = m_bShowUI, .disableAfterAcquire = m_bDisableAfterAcquire};
}

bool CTwainClient::LoadWorkerState(ByteView state) {
    return IsWebcamPeer() ? m_webcam->LoadWebcamReply(state) : LoadTwainBaseforClient(state);
}
