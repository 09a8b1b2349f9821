// CBrowserAddOnBase: the operations that the service's client and the worker's server share. It ends the chain
//
//     CTwainBase           the TWAIN session and the error state
//     CMultiImageTWAIN     the image list
//     CImageOperator       loading and saving
//     CTwainOperateWrapper the scan properties
//     CCorvantisBaseBase   the transfer settings
//     CCorvantisBase       FTP
//     CBrowserAddOnBase
//
// An operation runs on its caller's thread and clears the error first; one that fails returns false or nothing and
// records why. Operations are not serialised against each other, and none checks a page's right of access: the gates
// are the client's. Images are named by their numbers in the list, rectangles are counted from the top of the picture,
// and texts are UTF-8. Where an operation hides one of a base class, it is that one with something added.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addons/image_process_front.h"
#include "client/corvantis_base.h"
#include "client/device_json.h"
#include "imaging/image.h"

class CImageEditor;
class MessageHook;

enum class AutoCropMethod : uint32_t { None = 0, ToContent = 1 };

struct SDriverSwitch {
    std::optional<uint32_t> clientOption = {};  // goes to the worker with every request from now on
    bool force = false;                         // also when the type is the current one
    uint32_t sourceFilter = 0;
};

struct SDeviceQuery {
    uint32_t typeMask = 0;  // of DeviceType
    bool force = false;     // ask the drivers again
    bool failFast = false;  // a type that cannot be listed empties the list
    bool wantDefault = false;
};

struct SDeviceList {
    struct DefaultSource {
        TW_IDENTITY identity;
        DeviceType type;
    };

    std::string json = "[]";  // an array of device JSON
    std::optional<DefaultSource> defaultSource;
};

class CBrowserAddOnBase : public CCorvantisBase {
public:
    explicit CBrowserAddOnBase(HMODULE module = nullptr);
    ~CBrowserAddOnBase() override;

    // ---- Settings (browser_add_on_base.cpp). The getters clear the error too. ----

    // The browser that the client's commands come from.
    virtual uint32_t GetBrowserType() const { return 0; }

    HWND GetMainWindow() const { return m_mainWindow; }
    void SetMainWindow(HWND window) { m_mainWindow = window; }
    // Also makes it the main window.
    void SetTWAINWindowHandle(HWND window, HINSTANCE instance);

    // How many milliseconds the worker may take over an operation; below 1 for no limit. This getter leaves the error.
    int32_t GetOperationTimeout(MemberId operation) const;
    void SetOperationTimeout(MemberId operation, uint32_t milliseconds);

    bool GetIfAllowLocalCache();
    void SetIfAllowLocalCache(bool allow);
    uint32_t GetAutoCropMethod();
    bool SetAutoCropMethod(uint32_t method);
    // Of the pixels that an edit uncovers or clears.
    COLORREF GetBackgroundFillColor();
    void SetBackgroundFillColor(COLORREF color);

    // The value is the text with its terminator, or the bytes that its Base64 stands for.
    bool SetTiffCustomTag(uint32_t tag, std::string_view text, bool isBase64);
    void ClearTiffCustomTag();

    // ---- Sources (sources.cpp) ----

    bool OpenSourceManager();
    bool OpenSource();
    bool CloseSource();
    // A source that cannot be enabled is closed, unless it is busy.
    bool EnableSource();
    // The manager's dialog. Its choice becomes the current device, GetDeviceJson().
    bool SelectSource();

    virtual std::optional<uint16_t> GetSourceCount();
    // Empty when there is none.
    std::string GetCurrentSourceName();
    std::string GetDefaultSourceName();
    // The number of a DeviceClass.
    uint32_t GetDeviceType();

    bool GetIfShowUI();
    void SetIfShowUI(bool show);

    // Changes the type or the filter, and opens the manager anew.
    virtual bool SetImageCaptureDriverType(TwainDriverType type, const SDriverSwitch& options = {});
    void ChangeImageCaptureDriverType(uint32_t type) override;

    // The driver's own settings, to and from a file or Base64.
    bool GetCustomDSData(const std::string& path);
    std::optional<std::string> GetCustomDSDataEx();
    bool SetCustomDSDataFromFile(const std::string& path);
    bool SetCustomDSDataEx(std::string_view base64);

    // For the message loop of the TWAIN thread. True when the message was the source's and must not be dispatched.
    bool PreTranslateMessage(MSG& message);

    // What the page is told about the last transfer; kNoImage for a page that did not enter the list. Leaves the error
    // as it is. (image_info_json.cpp)
    std::string GetImageInfoJson(int32_t imageId, uint32_t infoType);

    // ---- Devices (devices.cpp). Listing or selecting a type switches to its driver. ----

    SDeviceList GetDeviceList(const SDeviceQuery& query);
    // Selects the first device that matches by the DeviceMatch fields of the mask, and makes it the current device.
    // Network scanners are not selected here, and succeed at once.
    bool SelectDevice(const SDeviceDescription& target, uint32_t matchMask);
    bool SelectDevice(std::string_view json, uint32_t matchMask) {
        return SelectDevice(ParseDeviceJson(json), matchMask);
    }

    // ---- Editing (editing.cpp); see CImageEditor. `method` is the page's number for a way of interpolating. ----

    // The font of AddText. One that the system refuses leaves the old one.
    bool CreateTextFont(LOGFONTW font, std::string_view faceName);
    // The style's own font is not used.
    bool AddText(int32_t number, int x, int y, std::string_view text, TextStyle style);

    bool ConvertToBW(int32_t number, int threshold);
    bool ConvertToGrayScale(int32_t number);
    bool ChangeBitDepth(int32_t number, int bitCount, bool quantize);
    bool ChangeBrightness(int32_t number, double value);
    bool ChangeContrast(int32_t number, double value);
    bool Invert(int32_t number);

    bool Crop(int32_t number, const RECT& rect);
    bool Erase(int32_t number, const RECT& rect);
    bool ChangeImageSize(int32_t number, int width, int height, uint32_t method);
    bool SetDPI(int32_t number, int xDpi, int yDpi, bool resample, uint32_t method);
    // These two cut or pad, and do not scale; -1 keeps a side.
    bool SetImageWidthAndHeight(int32_t number, int width, int height);
    bool SetImageWidth(int32_t number, int width) { return SetImageWidthAndHeight(number, width, -1); }

    static constexpr uint32_t kDefaultRotateMethod = 3;
    bool Rotate(int32_t number, float angle, bool keepSize, uint32_t method = kDefaultRotateMethod);
    bool RotateLeft(int32_t number);
    bool RotateRight(int32_t number);
    bool Flip(int32_t number);
    bool Mirror(int32_t number);

    // The pixel bytes that the image would have at that size (-1, -1: its own); -1 on failure.
    int64_t GetImageSize(int32_t number, int width, int height);

    // Through the image-processing module.
    bool ConvertToBWWithModule(int32_t number, const std::string& mode);
    bool Perspective(int32_t number, const Quadrilateral& corners);

    // Crops a new image to its content while AutoCropMethod says so.
    bool PreprocessNewImage(GlobalBlock& dib, uint32_t flags) override;

    // ---- Judging a page (page_tests.cpp). One that cannot be judged is not blank, and the error says why. ----

    int32_t GetBlankImageThreshold();
    void SetBlankImageThreshold(int32_t threshold);  // held to 0..255
    float GetBlankImageMaxStdDev();
    void SetBlankImageMaxStdDev(float maximum);  // held to 0..100
    float GetBlankImageCurrentStdDev();          // what the last test measured

    // Runs in the background; see BlankTest for `rect` and `mode`. `operation` names it to OnAfterOperate.
    bool IsBlankImage(int32_t number, const RECT& rect, int mode, MemberId operation = MemberId::IsBlankImage);
    // By the image-processing module: whether the page bears no marks.
    bool IsBlankImage2(int32_t number, uint32_t maxMarkHeight, uint32_t minMarkHeight);

    // 0 without an image.
    double GetSkewAngle(int32_t number, const RECT& rect = kWholeImage);
    double GetSkewAngleOfDIB(ByteView dib);

    // ---- The clipboard (clipboard.cpp). It is the user's: with a worker, these travel. ----

    bool CopyToClipboard(int32_t number);
    bool CropToClipboard(int32_t number, const RECT& rect);
    // These two remove or erase nothing that did not reach the clipboard.
    bool CutToClipboard(int32_t number);
    bool CutFrameToClipboard(int32_t number, const RECT& rect);
    // The clipboard's bitmap, else the files that it lists or names. True when an image was added.
    bool LoadDibFromClipboard();

    // The worker's end of the four copying operations, always in this process.
    bool CopyDIBToClipboard(ByteView dib);
    bool CopyRegionToClipboard(ByteView dib, const RECT& rect);

    // ---- Documents and add-ons (documents.cpp) ----

    // LoadImage, followed by one OnBufferChanged unless nothing came of it.
    bool LoadImageFileByType(const FileChoice& file, ImageFileType type);
    // Renders every page with its annotations, whatever the read options say.
    bool ConvertPDFToImage(const std::string& path);

    int32_t GetPDFPageCount(ByteView pdf, const std::string& password) override;
    GlobalBlock GetPDFPageImage(ByteView pdf, const std::string& password, int32_t pageIndex) override;
    // One PDF of the pages of PDFs of one page each, in their order; an empty block when they cannot be joined.
    GlobalBlock JoinOnePagePdfs(std::span<const ByteView> pdfs);

    // The file version of the add-on that the name means, read in this process; empty when it is not installed. The
    // first also makes a given path the add-on's module path.
    std::optional<std::string> GetAddOnVersion(const std::string& name, const std::optional<std::string>& modulePath);
    // That of the OCR module is followed by "|" and the size of the language's data file.
    std::optional<std::string> GetAddOnVersionInner(const std::string& name, const std::string& modulePath,
                                                    std::string_view ocrLanguage);

protected:
    // Opening selects the current device anew, which would otherwise bring back the one from before.
    void MakeSelectedSourceCurrentDevice();

    // Only the service has a webcam manager to tell.
    virtual void SetWebcamDllPath(const std::string& /*path*/) {}

    // ---- Background operations (background.cpp) ----

    // Runs the body on a thread of its own while this one pumps its window messages, and records its code here.
    bool RunInBackground(MemberId operation, const std::function<ErrorCode()>& body);
    // Waits for those of other threads. A class that overrides the three notices calls it first in its destructor.
    void ClearBackgroundTasks();

    // Around a background operation, on the thread that waits for it. A transfer ends with the second, and names no
    // operation.
    virtual void OnBeforeOperate(MemberId /*operation*/) {}
    virtual void OnAfterOperate(std::optional<MemberId> /*operation*/, ErrorCode /*code*/) {}
    virtual void OnAfterOperateEx(MemberId /*operation*/, ErrorCode /*code*/) {}

    void OnInternetTransferDone(ErrorCode code) override;

    // ---- The message hook (sources.cpp) ----

    // While a source is enabled in this process, the hook offers it the messages of the enabling thread, whoever pumps
    // them. A class whose own loop calls PreTranslateMessage turns it off.
    void EnableMessageHook(bool enable);
    void HookMessage() override;
    void UnhookMessage() override;

private:
    struct SWiaDevice;

    // devices.cpp
    std::optional<std::vector<std::string>> GetDevicesOfType(DeviceType type, const SDriverSwitch& options);
    std::optional<std::vector<SWiaDevice>> GetWiaDeviceList();
    bool SelectWiaDevice(const SDeviceDescription& target, uint32_t matchMask);
    bool SelectAsCurrentDevice(int32_t index, std::string deviceJson);

    // editing.cpp
    bool Edit(const std::function<bool(CImageEditor&)>& operation);
    bool ReplaceThroughModule(
        int32_t number, std::optional<int> bitCount,
        const std::function<AddOnResult<GlobalBlock>(CImageProcessAddOn&, const GlobalBlock&)>& run);
    SharedDib PeekImage(const CCachedImagePtr& image);
    int32_t CurrentNumberOf(const CCachedImage& image);

    // clipboard.cpp
    bool SendToClipboard(MemberId operation, int32_t number, const std::optional<RECT>& rect);
    bool OpenClipboardWithRetry();
    bool FailInClipboardCall(const char* logFormat);
    GlobalBlock ImportClipboardDib(ByteView block);
    bool LoadImageWithoutUI(const std::string& path);

    std::atomic<HWND> m_mainWindow = nullptr;
    std::atomic<COLORREF> m_backgroundFillColor = RGB(255, 255, 255);
    std::atomic<uint32_t> m_blankImageThreshold = 128;  // also what the automatic crop takes for dark
    std::atomic<float> m_blankImageMaxStdDev = 1;
    std::atomic<double> m_blankImageCurrentStdDev = 0;

    bool m_hookEnabled = true;
    std::shared_ptr<MessageHook> m_hook;  // null while none is installed

    mutable std::mutex m_lock;  // guards what follows
    LOGFONTW m_textFont{};
    std::map<MemberId, uint32_t> m_operationTimeouts;
    int m_backgroundTasks = 0;
    std::condition_variable m_backgroundTaskEnded;
};
