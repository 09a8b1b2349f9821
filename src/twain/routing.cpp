#include <algorithm>

#include "foundation/scope_exit.h"
#include "twain/twain_base.h"

std::optional<bool> CTwainBase::RunElsewhere(MemberId id) {
    const bool wait = id != MemberId::EnableSource;
    RouteResult route = DoOperationInNewProcess(id, wait);
    if (route == RouteResult::AskBroker && m_pBroker) route = m_pBroker->DoOperationNoData(id, wait);

    if (route == RouteResult::Refused) return false;
    if (route == RouteResult::Done) return GetErrorCode() == ErrorCode::Success;
    return std::nullopt;
}

std::optional<bool> CTwainBase::RunRoutedOperation(MemberId id) {
    struct SOperation {
        MemberId id;
        bool (CTwainBase::*run)();
    };
    static constexpr SOperation kOperations[] = {
        {MemberId::DefaultSourceName, &CTwainBase::GetDefaultSourceName},
        {MemberId::SourceCount, &CTwainBase::GetDataSourceCountEx},
        {MemberId::TransferMode, &CTwainBase::SetTransferModeInner},
        {MemberId::OpenSourceManager, &CTwainBase::OpenSourceManager},
        {MemberId::CloseSourceManager, &CTwainBase::CloseSourceManager},
        {MemberId::EnableSource, &CTwainBase::EnableSource},
        {MemberId::DisableSource, &CTwainBase::DisableSource},
        {MemberId::SelectSource, &CTwainBase::SelectSource},
        {MemberId::SelectSourceByIndex, &CTwainBase::SelectSourceByIndexEx},
        {MemberId::OpenSource, &CTwainBase::OpenSource},
        {MemberId::CloseSource, &CTwainBase::CloseSource},
        {MemberId::CapIfSupported, &CTwainBase::CapIfSupportedEx},
        {MemberId::CapGetCurrent, &CTwainBase::CapGetCurrent},
        {MemberId::CapGetDefault, &CTwainBase::CapGetDefault},
        {MemberId::CapGet, &CTwainBase::CapGet},
        {MemberId::CapSet, &CTwainBase::CapSetRouted},
        {MemberId::CapReset, &CTwainBase::CapReset},
        {MemberId::SetFileXferInfo, &CTwainBase::SetTWFileXferInfoRouted},
        {MemberId::ResetImageLayout, &CTwainBase::ResetImageLayout},
        {MemberId::SetImageLayout, &CTwainBase::SetImageLayoutInner},
        {MemberId::CapGetHelp, &CTwainBase::CapGetHelp},
        {MemberId::CapGetLabel, &CTwainBase::CapGetLabel},
        {MemberId::CapGetLabels, &CTwainBase::CapGetLabels},
        {MemberId::GetSourceNameItems, &CTwainBase::GetDataSourceName},
        {MemberId::SetCustomDSData, &CTwainBase::SetCustomDSDataEx},
        {MemberId::GetCustomDSData, &CTwainBase::GetCustomDSData},
        {MemberId::EnableSourceUI, &CTwainBase::EnableSourceUI},
        {MemberId::GetCapabilities, &CTwainBase::GetCapabilities},
        {MemberId::SetCapabilities, &CTwainBase::SetCapabilities},
    };

    if (id == MemberId::CancelAllPendingTransfers) {
        CancelAllPendingXfersAsync();
        return true;
    }
    const auto operation = std::ranges::find(kOperations, id, &SOperation::id);
    if (operation == std::end(kOperations)) return std::nullopt;

    if (RunUninterrupted([&] { return (this->*operation->run)(); })) return true;
    return GetErrorCode() == ErrorCode::Success && Fail(ErrorCode::GeneralFailure);
}

// Drivers and event handlers pump messages, and one of those may ask for an abort. Closing the source under the
// driver's own feet would crash it, so the abort waits until the outermost piece of work is over.
bool CTwainBase::RunUninterrupted(const std::function<bool()>& work) {
    ++m_busyDepth;
    const ScopeExit leave([this] {
        if (--m_busyDepth == 0 && m_bAbortPending) KeepingError([this] { AbortTwainSession(); });
    });
    return work();
}

void CTwainBase::AbortTwainSession() {
    CancelAllPendingXfersAsync();
    m_bAbortPending = m_busyDepth > 0;
    if (!m_bAbortPending) ResetTwainSession();
}
