// The instance of the virtual webcam module: the list of cameras, the one that is open, and its video.
//
// It has no thread: a timer of the worker's window announces the frames, and each is painted when it is fetched. An
// operation that fails throws ModuleError.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "addons/webcam_records.h"
#include "frame_writer.h"
#include "imaging/dib.h"
#include "models.h"

class VirtualCameras {
public:
    VirtualCameras(std::string scriptPath, HWND window);
    VirtualCameras(const VirtualCameras&) = delete;
    VirtualCameras& operator=(const VirtualCameras&) = delete;
    ~VirtualCameras();

    void LoadRequest(ByteView record);
    SWebcamReply MakeReply() const;
    void RecordError(ErrorCode code, std::string text);
    void SetLinkName(std::string name) { m_linkName = std::move(name); }

    void OpenSourceManager();
    void CloseSourceManager() { m_managerOpen = false; }
    void OpenSource();
    void CloseSource();
    void EnableSource();
    void DisplayPropertyPage();

    void SelectMediaType();
    void SelectResolution();
    void SelectFrameRate();
    void SetRotateMode();
    void SetVideoProperty();
    void SetCameraControl();

    void PlayVideo();
    void StopVideo();
    void PauseVideo() { m_paused = true; }
    void ResumeVideo() { m_paused = false; }

    GlobalBlock TakeStill();
    // With "holdAfterStill" in the script, a camera that stops in the middle of a capture: the reply after a still has
    // been handed out writes `virtual-camera.held` beside the script, and never returns.
    void HoldIfStillTaken() const;
    // Nothing when the frame does not travel through the pipe.
    GlobalBlock TakeFrame();

private:
    struct OpenCamera {
        int16_t index;
        CameraModel model;  // with the properties as they are set
        size_t mediaType = 0;
        size_t resolution = 0;
        size_t frameRate = 0;
    };

    struct Video {
        FrameWriter writer;
        uint32_t framesWithoutSection = 0;
    };

    static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
    // `reason` is one of the WEBCAM_STOPPED_ values.
    void EndVideo(LPARAM reason);
    UINT_PTR TimerId() const { return reinterpret_cast<UINT_PTR>(this); }
    void StartTimer();

    OpenCamera& Camera();
    void SetProperty(std::vector<SWebcamProperty>& properties, const std::vector<SWebcamProperty>& defaults);
    bool IsUnplugged() const { return m_unplugAfter && m_pictures >= *m_unplugAfter; }
    NewDib NextPicture();

    const std::string m_scriptPath;
    const HWND m_window;
    std::string m_linkName;

    SWebcamRequest m_request;
    ErrorCode m_error = ErrorCode::Success;
    std::string m_errorText;

    bool m_managerOpen = false;
    std::vector<CameraModel> m_models;
    std::optional<OpenCamera> m_camera;
    int32_t m_rotateMode = 0;
    std::optional<Video> m_video;
    bool m_paused = false;

    uint32_t m_pictures = 0;
    std::optional<uint32_t> m_unplugAfter;
    bool m_holdsAfterStill = false;
    bool m_stillTaken = false;
};
