#include "scan_server.h"

void CScanServer::RunScanTask(MemberId operation) {
    if (ShowsDialog(operation)) BringToFront();

    const std::optional<bool> succeeded = RunRoutedOperation(operation);
    if (!succeeded) SetErrorCode(ErrorCode::MethodNotSupported);
    if (succeeded != true || !IsTransferTask(operation)) return ReplyWithState();

    // The source is enabled, and its events answer the request. It may have signalled already, into a loop of its own.
    Wake();
}

bool CScanServer::ShowsDialog(MemberId operation) const {
    return operation == MemberId::SelectSource || operation == MemberId::EnableSourceUI ||
           (operation == MemberId::EnableSource && m_bShowUI);
}

void CScanServer::OnPostAllTransfers() {
    if (IsScanTaskRunning()) return CTwainServer::OnPostAllTransfers();
    // A jam or a cancel has ended the request. Left enabled, the source would refuse the next one's settings, and its
    // dialog would invite a scan that nobody takes.
    DisableSource();
}
