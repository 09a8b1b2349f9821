#include <algorithm>

#include "addons/webcam_manager.h"
#include "client/twain_client.h"
#include "client/webcam_video.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "imaging/dib.h"
#include "worker/link/worker_connection.h"

namespace {

constexpr int32_t kMaxJpegQuality = 100;
constexpr uint32_t kCapturedFrameFlags = 1;

}  // namespace

// ---- The exchange with the worker ----

void CTwainClient::SendToWebcam(MemberId member, GlobalBlock request) {
    SetWebcamPeer(true);
    const ScopeExit leave([this] { SetWebcamPeer(false); });
    DoOperationInNewProcessEx(member, std::move(request));
}

void CTwainClient::SetWebcamDllPath(const std::string& path) {
    m_webcam->SetModulePath(path);
}

// ---- Cameras and their settings ----

std::optional<SWebcamChoice<std::string>> CTwainClient::GetWebcamSourceList() {
    return CheckWebcamAccess() ? m_webcam->GetSources() : std::nullopt;
}

bool CTwainClient::SelectWebcam(std::string_view name) {
    return CheckWebcamAccess() && m_webcam->SelectSource(name);
}

std::optional<SWebcamChoice<std::string>> CTwainClient::GetMediaType() {
    return CheckWebcamAccess() ? m_webcam->GetMediaTypes() : std::nullopt;
}

bool CTwainClient::SetMediaType(std::string_view name) {
    return CheckWebcamAccess() && m_webcam->SelectMediaType(name);
}

std::optional<SWebcamChoice<std::string>> CTwainClient::GetWebcamResolution() {
    return CheckWebcamAccess() ? m_webcam->GetResolutions() : std::nullopt;
}

bool CTwainClient::SetWebcamResolution(std::string_view name) {
    return CheckWebcamAccess() && m_webcam->SelectResolution(name);
}

std::optional<SWebcamChoice<uint32_t>> CTwainClient::GetFrameRate() {
    return CheckWebcamAccess() ? m_webcam->GetFrameRates() : std::nullopt;
}

bool CTwainClient::SetFrameRate(int32_t rate) {
    return CheckWebcamAccess() && m_webcam->SelectFrameRate(static_cast<uint32_t>(rate));
}

bool CTwainClient::SetVideoRotateMode(int32_t mode) {
    return CheckWebcamAccess() && m_webcam->SetVideoRotateMode(mode);
}

std::optional<SWebcamProperty> CTwainClient::GetWebcamProperty(WebcamPropertySet set, int32_t index) {
    return CheckWebcamAccess() ? m_webcam->GetProperty(set, index) : std::nullopt;
}

bool CTwainClient::SetWebcamProperty(WebcamPropertySet set, int32_t index, int32_t value, bool automatic) {
    return CheckWebcamAccess() && m_webcam->SetProperty(set, index, value, automatic);
}

std::string CTwainClient::GetWebcamErrorText() const {
    const std::string detail = GetErrorDetail();
    return detail.empty() ? GetErrorText() : detail;
}

// ---- The video ----

bool CTwainClient::PlayVideo(VideoAction action, int32_t quality) {
    if (!CheckWebcamAccess()) return false;
    switch (action) {
    case VideoAction::Play: return StartOrResumeVideo(quality);
    case VideoAction::Pause:
        if (!m_video->Change(VideoState::Playing, VideoState::Paused)) return Fail(ErrorCode::OperationOutOfSequence);
        LogDebug("pause video");
        return true;
    case VideoAction::Stop:
        if (m_video->GetState() == VideoState::Stopped) return Fail(ErrorCode::OperationOutOfSequence);
        LogDebug("stop video");
        m_video->Stop();
        return m_webcam->PlayVideo(false);
    }
    return Fail(ErrorCode::BadProtocol);
}

bool CTwainClient::StartOrResumeVideo(int32_t quality) {
    if (m_video->Change(VideoState::Paused, VideoState::Playing)) {
        LogDebug("resume video");
        return true;
    }
    if (!m_video->Change(VideoState::Stopped, VideoState::Starting)) {
        if (quality != kDefaultFrameQuality) SetWebcamFrameQuality(quality);
        LogDebug("video is already playing, quality %d", m_frameQuality.load());
        return true;
    }

    LogDebug("start to play video");
    const bool started = m_webcam->PlayVideo(true);
    m_video->Change(VideoState::Starting, started ? VideoState::Playing : VideoState::Stopped);
    if (started) LogDebug("video is playing");
    return started;
}

bool CTwainClient::StopCapture() {
    ClearError();
    m_video->Stop();
    return m_webcam->CloseSource();
}

void CTwainClient::OnWebcamFrame(GlobalBlock dib) {
    const auto worker = m_links.NonScanLink().GetConnection();
    if (!worker) return;
    const auto generation =
        m_video->OnWebcamFrame(std::move(dib), worker->EventName(), ::GetProcessId(worker->Process()));
    if (generation) m_evtFrameCaptured.Invoke(*generation);
}

// The event tells of the error of the thread that raises it, which the link's later events must not inherit.
void CTwainClient::OnVideoStopped(ErrorCode code, std::string_view text) {
    m_video->Stop();
    KeepingError([&] {
        SetErrorCode(code);
        SetErrorString(text);
        m_evtVideoStopped.Invoke();
    });
}

void CTwainClient::OnFileWorkerGone() {
    m_webcam->OnWorkerGone();
    // A video that is starting has its answer from the next worker, or fails. One that played has died with the worker.
    const VideoState state = m_video->GetState();
    if (state == VideoState::Playing || state == VideoState::Paused) OnVideoStopped(ErrorCode::Timeout, {});
}

// ---- Frames ----

void CTwainClient::SetWebcamFrameQuality(int32_t quality) {
    m_frameQuality = quality < 0 ? kInitialFrameQuality : quality;
}

std::shared_ptr<const SWebcamFrame> CTwainClient::ReadWebcamFrame() {
    ClearError();
    const auto worker = m_links.NonScanLink().GetConnection();
    const uint32_t silenceTimeoutMs = worker ? worker->SilenceTimeoutMs() : 0;
    const SFrameReading reading = m_video->ReadWebcamFrame(silenceTimeoutMs == 0 ? INFINITE : silenceTimeoutMs);
    if (!reading.writerStuck) return reading.frame;
    if (worker) worker->EndStuckWorker();
    Fail(ErrorCode::Timeout);
    return nullptr;
}

GlobalBlock CTwainClient::GetWebcamFrameAsJpeg(int32_t quality) {
    const auto frame = ReadWebcamFrame();
    if (!frame) {
        if (GetErrorCode() != ErrorCode::Timeout) Fail(ErrorCode::NoImage);
        return {};
    }
    ClearError();
    if (frame->encoded) return CopyOfFrame(frame->bytes);

    const int32_t wanted = std::min(quality < 0 ? m_frameQuality.load() : quality, kMaxJpegQuality);
    GlobalBlock jpeg = EncodeDIBToJpeg(frame->bytes, static_cast<uint16_t>(wanted));
    if (!jpeg) Log(LogLevel::Error, "Failed to get jpeg file %d", ToInt(GetErrorCode()));
    return jpeg;
}

GlobalBlock CTwainClient::GetWebcamFrameDIB() {
    const auto frame = ReadWebcamFrame();
    if (frame && frame->encoded) return DecodeInFileWorker(frame->bytes);
    if (!frame && GetErrorCode() == ErrorCode::Timeout) return {};
    if (!frame || !DibView::Of(frame->bytes)) {
        Fail(frame ? ErrorCode::BmpFormatError : ErrorCode::NoImage);
        return {};
    }
    ClearError();
    return CopyOfFrame(frame->bytes);
}

GlobalBlock CTwainClient::CopyOfFrame(ByteView frame) {
    GlobalBlock copy = GlobalBlock::CopyOf(frame);
    if (!copy) Fail(ErrorCode::LowMemory);
    return copy;
}

bool CTwainClient::CaptureImage() {
    SetWebcamPeer(true);
    const ScopeExit leave([this] { SetWebcamPeer(false); });
    const ScanEnd end(*this);

    if (CheckWebcamAccess()) {
        GlobalBlock frame = GetWebcamFrameDIB();
        // A still is taken only where no video plays; a video whose worker is stuck has no picture to give.
        if (!frame && GetErrorCode() != ErrorCode::Timeout) return m_webcam->EnableSource();
        if (frame && OnBitmapAcquired({std::move(frame), SourceKind::kWebcam, kCapturedFrameFlags}) != kNoImage) {
            OnPostTransfer();
            return Succeed();
        }
        if (GetErrorCode() == ErrorCode::Success) Fail(ErrorCode::GeneralFailure);
    }
    KeepingError([this] { OnTransferError(); });
    return false;
}
