#include <algorithm>

#include "foundation/scope_exit.h"
#include "twain/twain_base.h"

// The service knows of a lost source before it starts another worker for the operation.
std::optional<bool> CTwainBase::RunElsewhere(MemberId id) {
    if (!CheckSourceKept(id)) return false;
    const bool wait = id != MemberId::EnableSource;
    RouteResult route = DoOperationInNewProcess(id, wait);
    if (route == RouteResult::AskBroker && m_pBroker) route = m_pBroker->DoOperationNoData(id, wait);

    if (route == RouteResult::Refused) return false;
    if (route == RouteResult::Done) return GetErrorCode() == ErrorCode::Success;
    return std::nullopt;
}

struct CTwainBase::SRoutedOperation {
    MemberId id;
    bool (CTwainBase::*run)();
    // Works on the page's source, which a new process does not have, or opens or chooses it in the page's stead:
    // once it was lost, only what the page itself asks for (StartAfresh) opens or chooses one again.
    bool usesSource;
};

const CTwainBase::SRoutedOperation* CTwainBase::FindRoutedOperation(MemberId id) {
    constexpr bool kOnSource = true;
    static constexpr SRoutedOperation kOperations[] = {
        {MemberId::DefaultSourceName, &CTwainBase::GetDefaultSourceName, false},
        {MemberId::SourceCount, &CTwainBase::GetDataSourceCountEx, false},
        {MemberId::TransferMode, &CTwainBase::SetTransferModeInner, kOnSource},
        {MemberId::OpenSourceManager, &CTwainBase::OpenSourceManager, false},
        {MemberId::CloseSourceManager, &CTwainBase::CloseSourceManager, false},
        {MemberId::EnableSource, &CTwainBase::EnableSource, kOnSource},
        {MemberId::DisableSource, &CTwainBase::DisableSource, false},
        {MemberId::SelectSource, &CTwainBase::SelectSource, kOnSource},
        {MemberId::SelectSourceByIndex, &CTwainBase::SelectSourceByIndexEx, kOnSource},
        {MemberId::OpenSource, &CTwainBase::OpenSource, kOnSource},
        {MemberId::CloseSource, &CTwainBase::CloseSource, false},
        {MemberId::CapIfSupported, &CTwainBase::CapIfSupportedEx, kOnSource},
        {MemberId::CapGetCurrent, &CTwainBase::CapGetCurrent, kOnSource},
        {MemberId::CapGetDefault, &CTwainBase::CapGetDefault, kOnSource},
        {MemberId::CapGet, &CTwainBase::CapGet, kOnSource},
        {MemberId::CapSet, &CTwainBase::CapSetRouted, kOnSource},
        {MemberId::CapReset, &CTwainBase::CapReset, kOnSource},
        {MemberId::SetFileXferInfo, &CTwainBase::SetTWFileXferInfoRouted, kOnSource},
        {MemberId::ResetImageLayout, &CTwainBase::ResetImageLayout, kOnSource},
        {MemberId::SetImageLayout, &CTwainBase::SetImageLayoutInner, kOnSource},
        {MemberId::CapGetHelp, &CTwainBase::CapGetHelp, kOnSource},
        {MemberId::CapGetLabel, &CTwainBase::CapGetLabel, kOnSource},
        {MemberId::CapGetLabels, &CTwainBase::CapGetLabels, kOnSource},
        {MemberId::GetSourceNameItems, &CTwainBase::GetDataSourceName, false},
        {MemberId::SetCustomDSData, &CTwainBase::SetCustomDSDataEx, kOnSource},
        {MemberId::GetCustomDSData, &CTwainBase::GetCustomDSData, kOnSource},
        {MemberId::EnableSourceUI, &CTwainBase::EnableSourceUI, kOnSource},
        {MemberId::GetCapabilities, &CTwainBase::GetCapabilities, kOnSource},
        {MemberId::SetCapabilities, &CTwainBase::SetCapabilities, kOnSource},
    };
    const auto operation = std::ranges::find(kOperations, id, &SRoutedOperation::id);
    return operation == std::end(kOperations) ? nullptr : operation;
}

std::optional<bool> CTwainBase::RunRoutedOperation(MemberId id) {
    if (id == MemberId::CancelAllPendingTransfers) {
        CancelAllPendingXfersAsync();
        return true;
    }
    const SRoutedOperation* const operation = FindRoutedOperation(id);
    if (!operation) return std::nullopt;

    if (RunUninterrupted([&] { return (this->*operation->run)(); })) return true;
    return GetErrorCode() == ErrorCode::Success && Fail(ErrorCode::GeneralFailure);
}

bool CTwainBase::CheckSourceKept(MemberId id) {
    const SRoutedOperation* const operation = FindRoutedOperation(id);
    return !(operation && operation->usesSource) || CheckSourceNotLost();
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
