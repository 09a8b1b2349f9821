/*
 * Sets up the client's webcam parts and default options, and on destruction ends its background
 * threads before any member goes.
 */
#include "client/twain_client.h"

#include "addons/webcam_manager.h"
#include "client/webcam_video.h"
#include "foundation/log.h"
#include "foundation/this_module.h"

CTwainClient::CTwainClient(WorkerPolicy workerPolicy)
    : CBrowserAddOnBase(GetThisModule()),
      m_workerPolicy(workerPolicy),
      m_webcam(std::make_unique<WebCamManager>(*this, std::bind_front(&CTwainClient::SendToWebcam, this))),
      m_video(std::make_unique<WebcamVideo>()) {
    // Replaces the default of STransferSettings, which is true.
    SetIfShowCancelDialogWhenImageTransfer(false);
    SetIfShowProgressBar(false);
    SetIfShowFileDialog(true);
    SetIfAllowLocalCache(true);
    SetIfDisableSourceAfterAcquire(true);
}

// Once this body ends, a virtual call would no longer reach this class, and its members are
// destroyed.
CTwainClient::~CTwainClient() {
    // Both call this class's overrides from threads of their own.
    ClearBackgroundTasks();
    StopCollector();
    LogDebug("~CTwainClient done");
}
