// The webcam's requests in the worker, and the way of its pictures to the service. It belongs to the window thread.
//
// A request is answered at once, except that EnableSource lasts until the module reports the end of the capture. The
// video is no request: its frames and its end go out as notices.
#pragma once

#include <string>

#include "addons/webcam_addon.h"
#include "addons/webcam_records.h"
#include "worker/server/service_link.h"

class CTwainBase;

class CWebcamTasks {
public:
    // The session only signs the replies.
    CWebcamTasks(CTwainBase& session, CServiceLink& link, HWND window, std::string linkName);

    // The payload is what follows the request's copy header.
    void Run(const PendingTaskPtr& task, ByteView payload);
    // Answers WEBCAM_MESSAGE.
    // `detail` is the lParam of the module's message.
    void OnDeviceNotify(WPARAM notice, LPARAM detail);
    // When the worker is about to end.
    void CloseSource();
    // Whether a camera is open, or a capture runs.
    bool IsInUse();

private:
    void RefuseWithoutModule(const PendingTaskPtr& task);
    void SendStill();
    void SendCaptureEvent(PacketEvent event);
    void SendVideoNotice(PacketEvent event, ByteView frame = {});
    void SendVideoStopped(bool failed);

    GlobalBlock MakeReply(const CPendingTask& task, ByteView fields);
    void Send(const PendingTaskPtr& task, PacketEvent event, ByteView fields);

    CTwainBase& m_session;
    CServiceLink& m_link;
    const std::string m_linkName;
    CWebcamAddon m_addon;
    PendingTaskPtr m_capture;
};
