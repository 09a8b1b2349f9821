/*
 * Simulates a webcam module: it reads a script, opens one of the modelled cameras, applies
 * settings and paints pictures on demand. A request is loaded first, the operation that follows
 * takes its wishes from it, and MakeReply then gathers the resulting state and the last error.
 * Video runs on a window timer that announces frames; TakeFrame paints one and puts it into the
 * shared section or returns it. Stills and frames share one picture counter, which also decides
 * when the scripted unplugging happens. Failures are thrown as ModuleError, while the timer
 * callback records the unplugging itself.
 */
#include "cameras.h"

#include <corvantis/webcam.h>

#include <algorithm>

#include "foundation/files.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"
#include "picture.h"
#include "raster/barrier.h"
#include "raster/coders.h"

namespace {

constexpr int kJpegQuality = 90;
// While there is no section, one frame in this many comes without pixels, which asks the service for one.
constexpr uint32_t kSectionRequestPeriod = 16;

constexpr char kUnplugged[] = "The camera was unplugged.";

[[noreturn]] void Refuse(ErrorCode code, const std::string& text = {}) {
    throw ModuleError(ToInt(code), text);
}

bool IsIndexOf(int32_t index, const auto& list) {
    return index >= 0 && index < std::ssize(list);
}

size_t CheckedIndex(int32_t index, const auto& list) {
    if (!IsIndexOf(index, list)) Refuse(ErrorCode::InvalidIndex);
    return static_cast<size_t>(index);
}

// Opening a camera is lenient: an index out of range falls back to entry 0, the default. The
// Select methods refuse such an index through CheckedIndex.
size_t IndexOrFirst(int32_t index, const auto& list) {
    return IsIndexOf(index, list) ? static_cast<size_t>(index) : 0;
}

// Relies on the mode constants being consecutive from WEBCAM_ROTATE_NONE to WEBCAM_MIRROR.
bool IsRotateMode(int32_t mode) {
    return mode >= WEBCAM_ROTATE_NONE && mode <= WEBCAM_MIRROR;
}

std::string NameOf(FrameSize size) {
    return FormatString("%d x %d", size.width, size.height);
}

}  // namespace

VirtualCameras::VirtualCameras(std::string scriptPath, HWND window)
    : m_scriptPath(std::move(scriptPath)), m_window(window) {}

VirtualCameras::~VirtualCameras() {
    // The timer id is this object's address, so a timer that outlived the object would make
    // OnTimer use freed memory.
    if (m_video) ::KillTimer(m_window, TimerId());
}

// ---- The records ----

void VirtualCameras::LoadRequest(ByteView record) {
    // Forgets the error of earlier operations, so the next reply reports only what fails from here
    // on. A record that cannot be unpacked leaves the previous request in place.
    RecordError(ErrorCode::Success, {});
    std::optional<SWebcamRequest> request = UnpackRecord<SWebcamRequest>(record);
    if (!request) Refuse(ErrorCode::BadProtocol);
    m_request = std::move(*request);
}

void VirtualCameras::RecordError(ErrorCode code, std::string text) {
    m_error = code;
    m_errorText = std::move(text);
}

SWebcamReply VirtualCameras::MakeReply() const {
    SWebcamReply reply = {.sourceCount = static_cast<int16_t>(m_models.size()),
                          .sourceOpen = m_camera.has_value(),
                          .managerOpen = m_managerOpen,
                          .errorText = m_errorText,
                          .error = m_error,
                          .propertyIndex = m_request.propertyIndex,
                          .property = m_request.property};
    for (const CameraModel& model : m_models)
        reply.sources.offered.push_back(model.name);
    // Before a camera is open, this names the one that OpenSource would pick for the same request.
    if (!m_models.empty()) reply.sources.current = m_models[IndexOrFirst(m_request.wantedSource, m_models)].name;
    if (!m_camera) return reply;

    const CameraModel& model = m_camera->model;
    reply.currentSource = m_camera->index;
    reply.sources.current = model.name;
    reply.videoProperties = model.videoProperties;
    reply.cameraControls = model.cameraControls;
    reply.mediaTypes = {model.mediaTypes, model.mediaTypes[m_camera->mediaType]};
    reply.frameRates = {model.frameRates, model.frameRates[m_camera->frameRate]};
    std::ranges::transform(model.resolutions, std::back_inserter(reply.resolutions.offered), NameOf);
    // Picked from the offered names, so the transform has to run first.
    reply.resolutions.current = reply.resolutions.offered[m_camera->resolution];
    return reply;
}

// ---- Cameras ----

void VirtualCameras::OpenSourceManager() {
    const Json::Value script = ParseJsonObject(ReadWholeFile(m_scriptPath).value_or(""));
    // A negative number means that the camera is never unplugged; 0 means that it is unplugged
    // before the first picture.
    const int32_t unplugAfter = JsonInt(script, "unplugAfter", -1);
    m_unplugAfter = unplugAfter < 0 ? std::nullopt : std::optional<uint32_t>(unplugAfter);
    m_holdsAfterStill = JsonFlag(script, "holdAfterStill");

    m_models = AllCameraModels();
    // Without "cameras" all models stay, 1 keeps the first and a negative number keeps none. What
    // stays is the front part of AllCameraModels, so an index into m_models fits that list too.
    m_models.resize(std::clamp<ptrdiff_t>(JsonInt(script, "cameras", INT32_MAX), 0, std::ssize(m_models)));
    m_managerOpen = true;
}

void VirtualCameras::OpenSource() {
    if (!m_managerOpen) OpenSourceManager();
    if (m_models.empty()) Refuse(ErrorCode::NoWebcam);

    const size_t index = IndexOrFirst(m_request.wantedSource, m_models);
    const CameraModel& model = m_models[index];
    // The model is copied: properties set later change this copy, and opening the source again
    // starts from the defaults.
    m_camera = OpenCamera{.index = static_cast<int16_t>(index),
                          .model = model,
                          .mediaType = IndexOrFirst(m_request.wantedMediaType, model.mediaTypes),
                          .resolution = IndexOrFirst(m_request.wantedResolution, model.resolutions),
                          .frameRate = IndexOrFirst(m_request.wantedFrameRate, model.frameRates)};
    SetRotateMode();
    // A running video goes on with the new camera, whose frame rate may differ.
    if (m_video) StartTimer();
}

// Opens a camera on first use, so settings and pictures work without a prior OpenSource. Throws
// NoWebcam when the script leaves no camera.
VirtualCameras::OpenCamera& VirtualCameras::Camera() {
    if (!m_camera) OpenSource();
    return *m_camera;
}

void VirtualCameras::CloseSource() {
    // The video ends first: a timer left running would go on announcing frames, and painting one
    // would open a camera again through Camera().
    StopVideo();
    m_camera.reset();
}

void VirtualCameras::DisplayPropertyPage() {
    Refuse(ErrorCode::WebcamFailed, "The camera has no property page.");
}

// ---- Settings ----

void VirtualCameras::SelectMediaType() {
    OpenCamera& camera = Camera();
    camera.mediaType = CheckedIndex(m_request.wantedMediaType, camera.model.mediaTypes);
}

void VirtualCameras::SelectResolution() {
    OpenCamera& camera = Camera();
    camera.resolution = CheckedIndex(m_request.wantedResolution, camera.model.resolutions);
}

void VirtualCameras::SelectFrameRate() {
    OpenCamera& camera = Camera();
    camera.frameRate = CheckedIndex(m_request.wantedFrameRate, camera.model.frameRates);
    if (m_video) StartTimer();
}

void VirtualCameras::SetRotateMode() {
    if (!IsRotateMode(m_request.rotateMode)) Refuse(ErrorCode::InvalidValue);
    m_rotateMode = m_request.rotateMode;
}

void VirtualCameras::SetVideoProperty() {
    OpenCamera& camera = Camera();
    // The fresh list of models is a temporary that lives until this call returns, so SetProperty
    // must not keep a reference to the defaults.
    SetProperty(camera.model.videoProperties, AllCameraModels()[camera.index].videoProperties);
}

void VirtualCameras::SetCameraControl() {
    OpenCamera& camera = Camera();
    SetProperty(camera.model.cameraControls, AllCameraModels()[camera.index].cameraControls);
}

void VirtualCameras::SetProperty(std::vector<SWebcamProperty>& properties,
                                 const std::vector<SWebcamProperty>& defaults) {
    const size_t index = CheckedIndex(m_request.propertyIndex, properties);
    SWebcamProperty& property = properties[index];
    SWebcamProperty& wanted = m_request.property;
    if (!property.valid) Refuse(ErrorCode::WebcamFailed, property.errorText);
    // Judged by the defaults, since the property itself may have been switched to manual and must
    // be able to go back.
    if (wanted.IsAutomatic() && !defaults[index].IsAutomatic()) Refuse(ErrorCode::AutoModeUnsupported);
    if (wanted.current < property.minimum || wanted.current > property.maximum) Refuse(ErrorCode::InvalidValue);

    property.mode = wanted.mode;
    // Rounds down to a step counted from the minimum: with minimum 2800 and step 10, 4607 becomes
    // 4607 - 1807 % 10 = 4600.
    property.current = wanted.current - (wanted.current - property.minimum) % property.step;
    // The request keeps the value as it was really set, and MakeReply returns it from there.
    wanted = property;
}

// ---- Pictures ----

NewDib VirtualCameras::NextPicture() {
    const OpenCamera& camera = Camera();
    // The counter moves the square and counts towards the unplugging: with "unplugAfter" 3,
    // pictures 0, 1 and 2 are painted before IsUnplugged turns true.
    return PaintPicture({.size = camera.model.resolutions[camera.resolution],
                         .rotateMode = m_rotateMode,
                         .brightness = camera.model.videoProperties[kBrightness].current,
                         .contrastPercent = camera.model.videoProperties[kContrast].current},
                        m_pictures++);
}

void VirtualCameras::EnableSource() {
    Camera();
    if (IsUnplugged()) Refuse(ErrorCode::WebcamFailed, kUnplugged);
    // Posted, not sent: the entry returns before the window handles the notices, which arrive in
    // this order.
    for (const WPARAM notice : {WEBCAM_STILL_READY, WEBCAM_STILL_TRANSFERRED, WEBCAM_CAPTURE_END}) {
        ::PostMessageW(m_window, WEBCAM_MESSAGE, notice, 0);
    }
}

GlobalBlock VirtualCameras::TakeStill() {
    m_stillTaken = true;
    return NextPicture().block;
}

void VirtualCameras::HoldIfStillTaken() const {
    if (!m_holdsAfterStill || !m_stillTaken) return;
    // Keeps the separator at the end. Without any separator, npos + 1 wraps to 0 and the folder is
    // empty.
    const std::string folder = m_scriptPath.substr(0, m_scriptPath.find_last_of("\\/") + 1);
    WriteBufferToFile(folder + "virtual-camera.held", {});
    ::Sleep(INFINITE);
}

void VirtualCameras::PlayVideo() {
    // StartTimer reads m_camera, so a camera has to be open by then.
    Camera();
    if (IsUnplugged()) Refuse(ErrorCode::WebcamFailed, kUnplugged);
    // Each run gets a new writer, which looks for the section under the link name set at this
    // moment.
    m_video.emplace(Video{FrameWriter(m_linkName)});
    StartTimer();
}

void VirtualCameras::StopVideo() {
    EndVideo(WEBCAM_STOPPED_BY_ENTRY);
}

void VirtualCameras::EndVideo(LPARAM reason) {
    if (!m_video) return;
    ::KillTimer(m_window, TimerId());
    // Reset before the notice is sent, so a StopVideo called while the window handles it finds no
    // video and sends no second notice.
    m_video.reset();
    ::SendMessageW(m_window, WEBCAM_MESSAGE, WEBCAM_VIDEO_STOPPED, reason);
}

// Setting a timer with the same window and id replaces the old one, which is how a new frame rate
// takes effect. A rate of 30 gives 1000 / 30 = 33 ms.
void VirtualCameras::StartTimer() {
    ::SetTimer(m_window, TimerId(), 1000 / m_camera->model.frameRates[m_camera->frameRate], OnTimer);
}

// Timer messages yield to all others and never pile up, so a busy worker only drops frames.
void VirtualCameras::OnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    auto& self = *reinterpret_cast<VirtualCameras*>(id);
    // While the video is paused, not even an unplugged camera is reported; that waits for the
    // first tick after ResumeVideo.
    if (self.m_paused) return;
    if (self.IsUnplugged()) {
        // Recorded before EndVideo, so the reason is already there if the window asks for a reply
        // while it handles the notice.
        self.RecordError(ErrorCode::WebcamFailed, kUnplugged);
        return self.EndVideo(WEBCAM_STOPPED_BY_FAILURE);
    }
    ::SendMessageW(window, WEBCAM_MESSAGE, WEBCAM_FRAME_READY, 0);
}

GlobalBlock VirtualCameras::TakeFrame() {
    // A frame may still be fetched after the video has ended; it gets an empty block and no
    // picture is counted.
    if (!m_video) return {};
    NewDib picture = NextPicture();

    FrameWriter& writer = m_video->writer;
    if (!writer.Open()) {
        // The counter starts at 0, so frames 0, 16, 32 and so on come back empty, and those
        // between travel as blocks.
        const bool asksForSection = m_video->framesWithoutSection++ % kSectionRequestPeriod == 0;
        return asksForSection ? GlobalBlock() : std::move(picture.block);
    }
    // Only the section can carry JPEG. A frame that the writer does not take is returned as the
    // plain DIB, whatever the media type.
    const bool encoded = m_camera->model.mediaTypes[m_camera->mediaType] == kJpegMediaType;
    const bool written =
        encoded ? writer.Write(EncodeJpeg(picture.view, kJpegQuality), true) : writer.Write(picture.block, false);
    return written ? GlobalBlock() : std::move(picture.block);
}
