#include "worker/server/webcam_tasks.h"

#include <corvantis/webcam.h>

#include "addons/codec_front.h"
#include "foundation/log.h"
#include "imaging/dib.h"
#include "twain/broker_copy_header.h"
#include "worker/server/twain_server.h"

static_assert(WindowMessage::kNotice == WEBCAM_MESSAGE);

namespace {

// A module that fails without saying why must not pass for one that succeeded.
GlobalBlock AsFailure(ByteView fields) {
    SWebcamReply reply = UnpackRecord<SWebcamReply>(fields).value_or(SWebcamReply());
    if (reply.error == ErrorCode::Success && reply.errorText.empty()) reply.error = ErrorCode::GeneralFailure;
    return PackRecord(reply);
}

}  // namespace

CWebcamTasks::CWebcamTasks(CTwainBase& session, CServiceLink& link, HWND window, std::string linkName)
    : m_session(session), m_link(link), m_linkName(std::move(linkName)) {
    m_addon.SetMainWindow(window);
}

void CWebcamTasks::CloseSource() {
    LogTrace("close webcam if need before");
    m_addon.Call(MemberId::CloseSource);
    LogTrace("close webcam if need end");
}

bool CWebcamTasks::IsInUse() {
    if (m_capture) return true;
    const std::optional<SWebcamReply> state = UnpackRecord<SWebcamReply>(m_addon.SaveTwainBaseforClient());
    return state && state->sourceOpen;
}

void CWebcamTasks::Run(const PendingTaskPtr& task, ByteView payload) {
    if (m_capture) return m_link.ReplyFailure(task, ErrorCode::Busy);
    const std::optional<SWebcamRequest> request = UnpackRecord<SWebcamRequest>(payload);
    if (!request) return m_link.ReplyFailure(task, ErrorCode::LowMemory);

    m_addon.SetCustomDllPath(request->modulePath);
    if (!m_addon.CreateWebcamInstance()) return RefuseWithoutModule(task);
    m_addon.SetFileMappingName(m_linkName);
    if (!m_addon.LoadTwainBaseforServer(payload)) return m_link.ReplyFailure(task, ErrorCode::LowMemory);

    // Before the call, from inside which the module may report the whole capture.
    const MemberId member = task->Request().task;
    const bool captures = IsTransferTask(member);
    if (captures) m_capture = task;

    m_addon.Call(MemberId::PauseVideo);
    const bool succeeded = m_addon.Call(member);
    m_addon.Call(MemberId::ResumeVideo);

    if (!captures) {
        const GlobalBlock fields = m_addon.SaveTwainBaseforClient();
        Send(task, PacketEvent::None, succeeded ? fields.bytes() : AsFailure(fields).bytes());
    } else if (!succeeded) {
        SendCaptureEvent(PacketEvent::TransferError);
    }
}

void CWebcamTasks::RefuseWithoutModule(const PendingTaskPtr& task) {
    if (!IsTransferTask(task->Request().task)) {
        return Send(task, PacketEvent::None, PackRecord(SWebcamReply{.errorText = m_addon.GetErrorString()}));
    }
    Send(task, PacketEvent::PreAllTransfers, PackRecord(SWebcamReply()));
    Send(task, PacketEvent::TransferError, PackRecord(SWebcamReply{.errorText = m_addon.GetErrorString()}));
}

void CWebcamTasks::OnDeviceNotify(WPARAM notice, LPARAM detail) {
    switch (notice) {
    case WEBCAM_STILL_READY: return SendStill();
    case WEBCAM_STILL_TRANSFERRED: return SendCaptureEvent(PacketEvent::PostTransfer);
    case WEBCAM_CAPTURE_END: return SendCaptureEvent(PacketEvent::PostAllTransfers);
    case WEBCAM_CAPTURE_ERROR: return SendCaptureEvent(PacketEvent::TransferError);
    case WEBCAM_FRAME_READY: return SendVideoNotice(PacketEvent::WebcamFrame, m_addon.GetFrame(WEBCAM_FRAME_READY));
    case WEBCAM_VIDEO_STOPPED: return SendVideoStopped(detail == WEBCAM_STOPPED_BY_FAILURE);
    default: return;
    }
}

void CWebcamTasks::SendStill() {
    if (!m_capture) return;
    GlobalBlock still = m_addon.GetFrame(WEBCAM_STILL_READY);
    // The service takes only DIBs from a worker. A module that hands out a file has it decoded here, in its own
    // process.
    if (still && !DibView::Of(still)) still = CImaging().DecodeToDIB(still).value;
    TaskPackageHeader header = m_capture->Request();
    header.event = PacketEvent::Image;
    header.value = SourceKind::kWebcam;
    if (!still || m_link.SendPackage(header, still) != ErrorCode::Success) SendCaptureEvent(PacketEvent::TransferError);
}

void CWebcamTasks::SendCaptureEvent(PacketEvent event) {
    if (!m_capture) return;
    GlobalBlock fields = m_addon.SaveTwainBaseforClient();
    if (event == PacketEvent::TransferError) fields = AsFailure(fields);
    Send(event == PacketEvent::PostTransfer ? m_capture : std::exchange(m_capture, nullptr), event, fields);
}

void CWebcamTasks::SendVideoNotice(PacketEvent event, ByteView frame) {
    const auto now = static_cast<int32_t>(::GetTickCount());
    m_link.SendPackage({.task = MemberId::PlayVideo, .sequence = now, .event = event}, frame);
}

// A failure carries its code in the header and its text as the payload.
void CWebcamTasks::SendVideoStopped(bool failed) {
    TaskPackageHeader header{.task = MemberId::PlayVideo,
                             .sequence = static_cast<int32_t>(::GetTickCount()),
                             .event = PacketEvent::VideoStopped};
    if (!failed) return static_cast<void>(m_link.SendPackage(header));

    const SWebcamReply state = UnpackRecord<SWebcamReply>(m_addon.SaveTwainBaseforClient()).value_or(SWebcamReply());
    header.error = ToInt(state.error == ErrorCode::Success ? ErrorCode::WebcamFailed : state.error);
    m_link.SendPackage(header, AsBytes(state.errorText));
}

GlobalBlock CWebcamTasks::MakeReply(const CPendingTask& task, ByteView fields) {
    CMemBuffer buffer;
    const bool written = m_session.WriteCopyHeader(buffer, task.Request().sequence, /*webcam=*/true) &&
                         buffer.Write(fields) && WriteCopySize(buffer);
    return written ? buffer.Detach() : GlobalBlock();
}

// No acknowledgement is waited for: nothing here depends on the page's answer, and the pipe keeps the order.
void CWebcamTasks::Send(const PendingTaskPtr& task, PacketEvent event, ByteView fields) {
    TaskPackageHeader header = task->Request();
    header.event = event;
    header.showUI = false;
    if (event == PacketEvent::None) header.status = PacketStatus::Reply;

    const GlobalBlock reply = MakeReply(*task, fields);
    if (!reply) {
        m_link.ReplyFailure(task, ErrorCode::LowMemory);
    } else if (event == PacketEvent::None || IsEndingEvent(header, /*disableAfterAcquire=*/true)) {
        m_link.Finish(task, header, reply);
    } else {
        m_link.SendPackage(header, reply);
    }
}
