#include "client/twain_client.h"

#include "foundation/log.h"
#include "foundation/this_module.h"

CTwainClient::CTwainClient(WorkerPolicy workerPolicy)
    : CBrowserAddOnBase(GetThisModule()), m_workerPolicy(workerPolicy) {
    SetIfShowCancelDialogWhenImageTransfer(false);
    SetIfShowProgressBar(false);
    SetIfShowFileDialog(true);
    SetIfAllowLocalCache(true);
    SetIfDisableSourceAfterAcquire(true);
}

CTwainClient::~CTwainClient() {
    // Both call this class's overrides from threads of their own.
    ClearBackgroundTasks();
    StopCollector();
    LogDebug("~CTwainClient done");
}
