#include "addons/webcam_manager.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "twain/broker_copy_header.h"
#include "twain/twain_base.h"

namespace {

constexpr size_t kMaxFormatName = 32;
constexpr size_t kMaxSourceName = 64;
constexpr size_t kMaxPropertyText = 263;
constexpr int32_t kMaxLogLevel = 30;

constexpr char kCaptureCommand[] = "h5";
constexpr char kUnsupportedProperty[] = "The specified property ID is not supported for the specified property set.";

void Cut(std::string& text, size_t length) {
    text.resize(std::min(text.size(), length));
}

void Cut(SWebcamChoice<std::string>& choice, size_t length) {
    for (std::string& name : choice.offered)
        Cut(name, length);
    Cut(choice.current, length);
}

void CutTexts(SWebcamReply& reply) {
    Cut(reply.mediaTypes, kMaxFormatName);
    Cut(reply.resolutions, kMaxFormatName);
    Cut(reply.sources, kMaxSourceName);
    for (SWebcamProperty& property : reply.videoProperties)
        Cut(property.errorText, kMaxPropertyText);
}

template <class T>
std::optional<int32_t> FindOffered(const SWebcamChoice<T>& choice, auto matches) {
    const auto found = std::ranges::find_if(choice.offered, matches);
    if (found == choice.offered.end()) return std::nullopt;
    return static_cast<int32_t>(found - choice.offered.begin());
}

std::optional<int32_t> FindName(const SWebcamChoice<std::string>& choice, std::string_view name) {
    if (name.empty()) return std::nullopt;
    return FindOffered(choice, [name](const auto& offered) { return StringEquals(offered, name, Case::Insensitive); });
}

std::optional<int32_t> FindSource(const SWebcamChoice<std::string>& sources, std::string_view name) {
    if (const auto index = FindName(sources, name)) return index;
    // By its place in the list, in digits alone.
    const std::optional<int64_t> number = IsAllDigits(name) ? ParseDecimalText<int64_t>(name) : std::nullopt;
    if (!number || *number >= std::ssize(sources.offered)) return std::nullopt;
    return static_cast<int32_t>(*number);
}

const std::vector<SWebcamProperty>& PropertiesOf(const SWebcamReply& state, WebcamPropertySet set) {
    return set == WebcamPropertySet::Video ? state.videoProperties : state.cameraControls;
}

}  // namespace

WebCamManager::WebCamManager(CTwainBase& owner, Sender send)
    : m_owner(owner), m_send(std::move(send)), m_state(std::make_shared<SWebcamReply>()) {}

void WebCamManager::SetModulePath(std::string path) {
    const std::scoped_lock lock(m_operationLock);
    m_request.modulePath = std::move(path);
}

// ---- The exchange ----

std::shared_ptr<const SWebcamReply> WebCamManager::State() const {
    const std::scoped_lock lock(m_stateLock);
    return m_state;
}

void WebCamManager::ChangeState(const std::function<void(SWebcamReply&)>& change) {
    const std::scoped_lock lock(m_stateLock);
    const auto changed = std::make_shared<SWebcamReply>(*m_state);
    change(*changed);
    m_state = changed;
}

void WebCamManager::OnWorkerGone() {
    ++m_workersGone;
    ChangeState([](SWebcamReply& state) { state.sourceOpen = false; });
}

bool WebCamManager::Fail(ErrorCode code, std::string_view text) {
    m_owner.SetErrorString(text);
    return m_owner.Fail(code);
}

bool WebCamManager::ForwardWebcamCall(MemberId member) {
    m_request.member = member;
    m_request.option = State()->option;
    if (member == MemberId::EnableSource) m_request.command = kCaptureCommand;

    CMemBuffer buffer;
    if (!m_owner.WriteCopyHeader(buffer, 0, /*webcam=*/true) || !WriteFields(buffer, m_request) ||
        !WriteCopySize(buffer)) {
        return Fail(ErrorCode::LowMemory);
    }
    m_owner.ClearError();
    m_send(member, buffer.Detach());
    return m_owner.GetErrorCode() == ErrorCode::Success;
}

bool WebCamManager::LoadWebcamReply(ByteView record) {
    CMemBuffer buffer(record);
    const auto reply = std::make_shared<SWebcamReply>();
    if (!ReadCopyHeader(buffer) || !ReadFields(buffer, *reply)) return false;
    CutTexts(*reply);

    if (reply->logLevel >= 0 && reply->logLevel <= kMaxLogLevel) m_owner.SetLogLevel(reply->logLevel);
    const bool onlyText = reply->error == ErrorCode::Success && !reply->errorText.empty();
    m_owner.SetErrorString(reply->errorText);
    m_owner.SetErrorCode(onlyText ? ErrorCode::WebcamFailed : reply->error);

    const std::scoped_lock lock(m_stateLock);
    m_state = reply;
    return true;
}

// ---- Cameras ----

bool WebCamManager::EnsureSourceManager() {
    if (!State()->managerOpen && !ForwardWebcamCall(MemberId::OpenSourceManager)) return false;
    return !State()->sources.offered.empty() || Fail(ErrorCode::NoWebcam);
}

bool WebCamManager::EnsureSource() {
    if (!EnsureSourceManager()) return false;
    const auto state = State();
    if (!state->resolutions.offered.empty()) return true;
    const auto last = static_cast<int32_t>(state->sources.offered.size() - 1);
    m_request.wantedSource = std::clamp(m_request.wantedSource, 0, last);
    return ForwardWebcamCall(MemberId::OpenSource);
}

std::optional<SWebcamChoice<std::string>> WebCamManager::GetSources() {
    const std::scoped_lock lock(m_operationLock);
    if (!ForwardWebcamCall(MemberId::CloseSourceManager) || !EnsureSourceManager()) return std::nullopt;
    return State()->sources;
}

bool WebCamManager::SelectSource(std::string_view name) {
    const std::scoped_lock lock(m_operationLock);
    if (!EnsureSourceManager()) return false;

    const auto state = State();
    const std::optional<int32_t> index = FindSource(state->sources, name);
    LogTrace("WebCamManager::SelectSource %s, current=%d, dst=%d\r\n", std::string(name).c_str(), state->currentSource,
             index.value_or(kNoWebcamIndex));
    if (!index || index == m_request.wantedSource) return Choose(MemberId::OpenSource, m_request.wantedSource, index);

    // They are positions in the lists of the camera before, which stays when the module refuses the other.
    const SWebcamRequest before = m_request;
    m_request.wantedMediaType = m_request.wantedResolution = m_request.wantedFrameRate = kNoWebcamIndex;
    if (Choose(MemberId::OpenSource, m_request.wantedSource, index)) return true;
    m_request.wantedMediaType = before.wantedMediaType;
    m_request.wantedResolution = before.wantedResolution;
    m_request.wantedFrameRate = before.wantedFrameRate;
    return false;
}

bool WebCamManager::CloseSource() {
    if (!State()->sourceOpen) return true;
    const std::scoped_lock lock(m_operationLock);
    return ForwardWebcamCall(MemberId::CloseSource);
}

bool WebCamManager::EnableSource() {
    const std::scoped_lock lock(m_operationLock);
    return ForwardWebcamCall(MemberId::EnableSource);
}

bool WebCamManager::PlayVideo() {
    const std::scoped_lock lock(m_operationLock);
    return ForwardWebcamCall(MemberId::PlayVideo);
}

// Another operation, such as a still, may hold the worker's turn until that worker is ended for its silence.
bool WebCamManager::StopVideo(uint64_t workersGone) {
    const std::scoped_lock lock(m_operationLock);
    if (m_workersGone != workersGone) return Fail(ErrorCode::Timeout);
    return ForwardWebcamCall(MemberId::StopVideo);
}

// ---- Formats ----

template <class T>
std::optional<SWebcamChoice<T>> WebCamManager::GetChoice(SWebcamChoice<T> SWebcamReply::*choice) {
    const std::scoped_lock lock(m_operationLock);
    if (!EnsureSource()) return std::nullopt;
    return (*State()).*choice;
}

// A value that the module refuses is not asked for again, as it would be of the next worker.
bool WebCamManager::Choose(MemberId member, int32_t& wanted, std::optional<int32_t> value) {
    if (!value) return Fail(ErrorCode::InvalidValue);
    const int32_t before = std::exchange(wanted, *value);
    if (ForwardWebcamCall(member)) return true;
    wanted = before;
    return false;
}

std::optional<SWebcamChoice<std::string>> WebCamManager::GetMediaTypes() {
    return GetChoice(&SWebcamReply::mediaTypes);
}

std::optional<SWebcamChoice<std::string>> WebCamManager::GetResolutions() {
    return GetChoice(&SWebcamReply::resolutions);
}

std::optional<SWebcamChoice<uint32_t>> WebCamManager::GetFrameRates() {
    return GetChoice(&SWebcamReply::frameRates);
}

bool WebCamManager::SelectMediaType(std::string_view name) {
    const std::scoped_lock lock(m_operationLock);
    const auto types = GetMediaTypes();
    return types && Choose(MemberId::SelectMediaTypeByIndex, m_request.wantedMediaType, FindName(*types, name));
}

bool WebCamManager::SelectResolution(std::string_view name) {
    const std::scoped_lock lock(m_operationLock);
    const auto sizes = GetResolutions();
    return sizes && Choose(MemberId::SelectResolutionForCamByIndex, m_request.wantedResolution, FindName(*sizes, name));
}

bool WebCamManager::SelectFrameRate(uint32_t rate) {
    const std::scoped_lock lock(m_operationLock);
    const auto rates = GetFrameRates();
    const auto isWanted = [rate](uint32_t offered) { return offered == rate; };
    return rates && Choose(MemberId::SelectFrameRateByIndex, m_request.wantedFrameRate, FindOffered(*rates, isWanted));
}

bool WebCamManager::SetVideoRotateMode(int32_t mode) {
    const std::scoped_lock lock(m_operationLock);
    return Choose(MemberId::SetVideoRotateMode, m_request.rotateMode, mode);
}

// ---- Properties ----

std::optional<SWebcamProperty> WebCamManager::GetProperty(WebcamPropertySet set, int32_t index) {
    const std::scoped_lock lock(m_operationLock);
    if (!EnsureSourceManager()) return std::nullopt;

    const auto state = State();
    const auto& properties = PropertiesOf(*state, set);
    const bool video = set == WebcamPropertySet::Video;
    const SWebcamProperty* property = index >= 0 && index < std::ssize(properties) ? &properties[index] : nullptr;
    if (property && property->valid) return *property;

    if (properties.empty()) {
        Fail(video ? ErrorCode::VideoProcAmpUnsupported : ErrorCode::CameraControlUnsupported);
    } else if (video && property && !property->errorText.empty()) {
        Fail(ErrorCode::WebcamFailed, property->errorText);
    } else {
        Fail(ErrorCode::WebcamFailed, kUnsupportedProperty);
    }
    return std::nullopt;
}

bool WebCamManager::SetProperty(WebcamPropertySet set, int32_t index, int32_t value, bool automatic) {
    const std::scoped_lock lock(m_operationLock);
    const auto state = State();
    const auto& properties = PropertiesOf(*state, set);
    if (index < 0 || index >= std::ssize(properties)) return Fail(ErrorCode::InvalidIndex);

    m_request.propertyIndex = index;
    m_request.property = properties[index];
    m_request.property.mode = automatic ? SWebcamProperty::Mode::Automatic : SWebcamProperty::Mode::Manual;
    m_request.property.current = value;
    const bool video = set == WebcamPropertySet::Video;
    if (!ForwardWebcamCall(video ? MemberId::SetWebcamVideoPropertySetting
                                 : MemberId::SetWebcamCameraControlPropertySetting)) {
        return false;
    }

    // A module need not bring the list of its reply up to date.
    ChangeState([&](SWebcamReply& reply) {
        auto& list = video ? reply.videoProperties : reply.cameraControls;
        if (index < std::ssize(list)) list[index] = reply.property;
    });
    return true;
}
