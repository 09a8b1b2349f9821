// Enabling and disabling a source, and the messages by which an enabled source speaks.
#include "foundation/log.h"
#include "twain/session_log.h"
#include "twain/twain_base.h"

bool CTwainBase::EnableSource() {
    return AcquireFromSource(MemberId::EnableSource);
}

bool CTwainBase::EnableSourceUI() {
    return AcquireFromSource(MemberId::EnableSourceUI);
}

bool CTwainBase::AcquireFromSource(MemberId id) {
    if (!MakeSureSourceNotEmpty()) return false;
    {
        // The worker begins the count where the service does.
        const std::scoped_lock lock(m_stateLock);
        m_dwXferFileCounter = 0;
    }
    if (const auto result = RunElsewhere(id)) return *result;
    LogTrace("%s, dsopened:%d, dsmopened:%d, dsenabled:%d, showui:%d, modalui:%d, wia:%u\r\n", MemberName(id),
             m_bDSOpened, m_bDSMOpened, m_bDSEnabled, m_bShowUI, m_bModalUI, m_dwSourceFilter);
    if (!EnsureSourceOpen()) return false;
    m_strXferFileName.clear();
    LogTrace("AcquireFromSource %.34s, id:%u\r\n", m_SourceIdentity.ProductName, m_SourceIdentity.Id);
    if (m_bDSEnabled && !DisableSource()) return false;

    HookMessage();
    const bool settingsOnly = id == MemberId::EnableSourceUI;
    m_bModalUI = false;
    TW_USERINTERFACE ui = {m_bShowUI || settingsOnly, m_bModalUI, m_hTwainWnd};

    // Set beforehand: a driver may signal, through the message hook, before the call returns.
    m_bDSEnabled = true;
    if (CallSource(DG_CONTROL, DAT_USERINTERFACE, settingsOnly ? MSG_ENABLEDSUIONLY : MSG_ENABLEDS, &ui)) return true;
    m_bDSEnabled = false;
    UnhookMessage();
    return false;
}

bool CTwainBase::DisableSource() {
    if (const auto result = RunElsewhere(MemberId::DisableSource)) return *result;
    LogTrace("DisableSource, dsenabled:%d\r\n", m_bDSEnabled);
    UnhookMessage();
    if (!m_bDSEnabled) return Succeed();

    TW_USERINTERFACE ui = {TWON_DONTCARE8, false, m_hTwainWnd};
    const auto disable = [&] { return CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui); };
    bool disabled = disable();
    if (!disabled && GetErrorCode() == ErrorCode::OperationOutOfSequence) {
        // It has announced pages that nobody fetched yet, and would stay enabled for good.
        DropPendingXfers();
        disabled = disable();
    }
    m_bDSEnabled = false;
    return disabled;
}

bool CTwainBase::TranslateDSMMessage(MSG& message) {
    if (IsEventTraceOn()) {
        LogTrace(
            "ProcessDSMMessage msg:%u, hwnd:%x, w:%llu, inprocess:%d, scaninthread:%d dsopened:%d, dsmopened:%d, "
            "dsenabled:%d, showui:%d, modalui:%d",
            message.message, HandleBits(message.hwnd), uint64_t{message.wParam}, ToInt(m_nDSMEventState),
            m_bScanInThread, m_bDSOpened, m_bDSMOpened, m_bDSEnabled, m_bShowUI, m_bModalUI);
    }
    if (m_nDSMEventState == DsmEventState::Transferring) return false;
    if (!m_bDSMOpened || !m_bDSOpened || !m_bDSEnabled || !m_pDSMEntry) return false;
    if (m_pBroker && m_pBroker->IsBrokerServerRunning()) return false;
    return RunUninterrupted([&] { return ProcessDSMMessage(message); });
}

bool CTwainBase::ProcessDSMMessage(MSG& message) {
    TW_EVENT event = {&message, MSG_NULL};
    const TW_UINT16 returnCode = CallDSMEntry(&m_SourceIdentity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    const bool consumed = returnCode == TWRC_DSEVENT;
    if (IsEventTraceOn()) {
        LogTrace("ProcessDSMMessage twain msg:%d, twRC:%d, isTwainMsg:%d\r\n", event.TWMessage, returnCode, consumed);
    }

    switch (event.TWMessage) {
    case MSG_XFERREADY:
        m_nDSMEventState = DsmEventState::Transferring;
        TransferImage();
        break;
    case MSG_CLOSEDSREQ: HandleCloseRequest(); break;
    case MSG_CLOSEDSOK: HandleCloseOk(); break;
    }
    return consumed;
}

void CTwainBase::HandleCloseRequest() {
    TW_STATUS status = {};
    const TW_UINT16 returnCode =
        m_pDSMEntry(&m_AppIdentity, &m_SourceIdentity, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    LogTrace("ProcessDSMMessage MSG_CLOSEDSREQ status return:%d, con:%d\r\n", returnCode, status.ConditionCode);
    LogTrace("ProcessDSMMessage MSG_CLOSEDSREQ state:%d, dsopened:%d, dsmopened:%d\r\n", ToInt(m_nDSMEventState),
             m_bDSOpened, m_bDSMOpened);
    if (DisableSource()) CloseSource();

    // This is how a source without a dialog reports an empty feeder or a jam before the first page.
    if (status.ConditionCode != TWCC_SUCCESS) SetErrorCode(TwainCCToErrorCode(status.ConditionCode));
    ReportSourceClosed(MSG_CLOSEDSREQ);
}

void CTwainBase::HandleCloseOk() {
    LogTrace("ProcessDSMMessage MSG_CLOSEDSOK sate:%d, dsopened:%d, dsmopened:%d\r\n", ToInt(m_nDSMEventState),
             m_bDSOpened, m_bDSMOpened);
    DisableSource();
    ReportSourceClosed(MSG_CLOSEDSOK);
}

void CTwainBase::ReportSourceClosed(TW_UINT16 notice) {
    const bool requested = notice == MSG_CLOSEDSREQ;
    const bool followsRequest = std::exchange(m_bCloseRequested, requested);
    const bool inBatch = m_nDSMEventState != DsmEventState::Idle;

    if (IsTaskPending(MemberId::EnableSourceUI)) {
        SetErrorCode(requested ? ErrorCode::UserCancelled : ErrorCode::Success);
        return OnSourceUICloseInner();
    }
    // Some drivers send both notices for one closing.
    if (!requested && followsRequest) return;

    if (!m_bShowUI) {
        if (!inBatch) OnPostAllTransfersInner();
        return;
    }
    SetErrorCode(ErrorCode::UserCancelled);
    if (inBatch) {
        m_nDSMEventState = DsmEventState::UiCloseDeferred;
    } else {
        OnSourceUICloseInner();
    }
}

// From here on the source is offered messages again, so that it can close its dialog.
void CTwainBase::NoteInterruption(const char* event) {
    LogTrace("%s\r\n", event);
    if (m_nDSMEventState == DsmEventState::Transferring) m_nDSMEventState = DsmEventState::Interrupted;
}

void CTwainBase::OnSourceUICloseInner() {
    NoteInterruption("OnSourceUICloseInner");
    OnSourceUIClose();
}

void CTwainBase::OnPostAllTransfersInner() {
    LogTrace("OnPostAllTransfersInner\r\n");
    if (std::exchange(m_nDSMEventState, DsmEventState::Idle) == DsmEventState::UiCloseDeferred) OnSourceUICloseInner();
    m_strXferFileName.clear();
    OnPostAllTransfers();
}
