// The service's proxy of the webcam. It answers reads from the module's last reply, and turns each action into a
// request to the module in the worker.
//
// Any thread may call; the module gets one request at a time. An operation that fails returns false or nothing, and
// has recorded its code and text with the owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "addons/webcam_records.h"

class CTwainBase;

enum class WebcamPropertySet { Video, CameraControl };

class WebCamManager {
public:
    // Runs a request in the worker, hands each reply to LoadWebcamReply on the same thread, and records with the owner
    // what else went wrong.
    using Sender = std::function<void(MemberId member, GlobalBlock request)>;

    WebCamManager(CTwainBase& owner, Sender send);

    // A custom name for the module, which counts for workers that have not loaded one.
    void SetModulePath(std::string path);

    // With its copy header. It records the reply's error. False, and no change, when the reply is damaged.
    bool LoadWebcamReply(ByteView record);

    // The camera closed with its worker. The next one opens it again when it is needed.
    void OnWorkerGone();
    // How many workers have gone so far: the video plays in the one that was there when it was last counted.
    uint64_t WorkersGone() const { return m_workersGone; }

    // Looks for cameras anew.
    std::optional<SWebcamChoice<std::string>> GetSources();
    // By its name in any letter case, or else by its position in digits.
    bool SelectSource(std::string_view name);
    // Needs no worker unless a camera is open.
    bool CloseSource();
    // Takes a still, which reaches the owner like a scanned page.
    bool EnableSource();
    bool PlayVideo();
    // The video that played in the worker of that count. One whose worker has gone went with it: its stop goes to no
    // other worker, which would be started only to stop nothing, and fails as what waited on that worker did.
    bool StopVideo(uint64_t workersGone);

    // These open a camera when none is: the one selected last, or else the first.
    std::optional<SWebcamChoice<std::string>> GetMediaTypes();
    std::optional<SWebcamChoice<std::string>> GetResolutions();
    std::optional<SWebcamChoice<uint32_t>> GetFrameRates();
    bool SelectMediaType(std::string_view name);
    bool SelectResolution(std::string_view name);
    bool SelectFrameRate(uint32_t rate);

    bool SetVideoRotateMode(int32_t mode);
    // Of the open camera.
    std::optional<SWebcamProperty> GetProperty(WebcamPropertySet set, int32_t index);
    bool SetProperty(WebcamPropertySet set, int32_t index, int32_t value, bool automatic);

private:
    std::shared_ptr<const SWebcamReply> State() const;
    void ChangeState(const std::function<void(SWebcamReply&)>& change);
    bool ForwardWebcamCall(MemberId member);
    bool Fail(ErrorCode code, std::string_view text = {});
    bool EnsureSourceManager();
    bool EnsureSource();

    template <class T>
    std::optional<SWebcamChoice<T>> GetChoice(SWebcamChoice<T> SWebcamReply::*choice);
    bool Choose(MemberId member, int32_t& wanted, std::optional<int32_t> value);

    CTwainBase& m_owner;
    const Sender m_send;

    // Held for a whole operation, whose events may call back.
    std::recursive_mutex m_operationLock;
    SWebcamRequest m_request;

    std::atomic<uint64_t> m_workersGone = 0;
    mutable std::mutex m_stateLock;
    std::shared_ptr<const SWebcamReply> m_state;
};
