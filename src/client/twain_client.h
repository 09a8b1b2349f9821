// CTwainClient: the scanning client of one web page or REST job, and the end of the class chain in the service. To
// CBrowserAddOnBase it adds what belongs to that one peer: who it is, what it may do, its workers and its events.
//
// Its interface includes everything that it inherits, and all of it has one shape, so that commands and properties can
// be rows of a table:
//
//     bool Command(arguments)      false when it failed
//     T GetX()                     or std::optional<T>, which is empty when it failed
//     void SetX(T)                 or bool
//
// Each clears the error, passes its gate if it has one, and runs here or in a worker. The error belongs to the calling
// thread, so any number of threads may call at once and each reads the outcome of its own call. Texts are UTF-8.
//
// The gated operations are those declared here. Where one has an inherited counterpart (SaveAsBMP, SaveAsBMPFile), the
// latter asks no questions: never hand it a path that a page chose.
//
// An index list is image numbers joined by ","; an empty one stands for the selected images, or else the current one.
#pragma once

#include <json/forwards.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/browser_add_on_base.h"
#include "client/client_events.h"
#include "client/image_info_json.h"
#include "client/thread_errors.h"
#include "imaging/image_viewer.h"
#include "service/connection.h"
#include "service/site_access.h"
#include "worker/link/worker_links.h"

class WebCamManager;
class WebcamVideo;
struct SWebcamFrame;
struct SWebcamProperty;
template <class T>
struct SWebcamChoice;
enum class WebcamPropertySet;

enum class VideoAction { Stop, Play, Pause };

// When the scan worker starts: with the first operation that needs it, or as soon as a socket is bound.
enum class WorkerPolicy { OnDemand, Eager };

// What an operation does with a path that the page names: a file or folder must exist, a destination need not.
enum class NamedPathUse { File, Folder, Destination };

enum class DataSourceStatus : uint32_t { Closed = 0, Open = 1, Enabled = 2, Transferring = 3 };

// How the removal of several images by their ids is announced.
enum class RemovalNotice : uint32_t { EachImage = 1, Once = 2, None = 3 };

enum class HostImageForm {
    Dib,         // a pending edit is committed first
    BmpFile,     // the same, as a file of 24 bits
    CurrentDib,  // a pending edit is shown, and stays pending
};

// What a text recognition reads. Any other value stands for files.
enum class OcrScope : uint16_t { OneImage = 0, ListedImages = 2 };

constexpr bool IsOfImages(OcrScope scope) {
    return scope == OcrScope::OneImage || scope == OcrScope::ListedImages;
}

enum class OcrOutputFormat : int32_t;

// What a page sends to be loaded, or to be stored in a file.
struct SReceivedBytes {
    // As `type`: the codec module decodes the bytes, whatever they are.
    static constexpr int32_t kAnyCodecFormat = 104;

    ByteView body;
    uint32_t offset = 0;  // of the bytes that count, within the body
    uint32_t size = 0;
    int32_t type = -1;      // only kAnyCodecFormat and the packages of FileKind count: the content tells the rest
    std::string path = {};  // when there is one, the bytes are not decoded but written there
    uint32_t position = 0;  // of these bytes in that file
    uint32_t total = 0;     // its size; 0 when these bytes are all of it
};

class CTwainClient : public CClientEvents, public CBrowserAddOnBase, private IWorkerClient {
public:
    explicit CTwainClient(WorkerPolicy workerPolicy = WorkerPolicy::OnDemand);
    // No operation may still be running.
    ~CTwainClient() override;

    // ---- The calling thread's error (client_errors.cpp) ----

    void SetErrorCode(ErrorCode code, int32_t subCode = 0) override;
    void SetErrorString(std::string_view text) override;
    ErrorCode GetErrorCode() const override;
    int32_t GetSubErrorCode() const override;
    std::string GetErrorText() const override;
    std::string GetErrorDetail() const override;

    // Clears the detail too. Whoever starts work on a pooled thread calls it, for the thread has served others before.
    void ResetError();
    // The texts without line ends around them, for an answer's description.
    std::string GetCurrentErrorString() const;
    std::string GetErrorStringOfCode(ErrorCode code) const;
    // The session's own code, which no thread's error reaches.
    ErrorCode GetSessionErrorCode() const { return CTwainBase::GetErrorCode(); }

    // ---- Who the peer is (client_binding.cpp). These leave the error as it is, except for the language. ----

    // Does nothing while a socket is bound. `forwardedFrom` is the request's "ipfrom".
    void SetClientSocket(SocketHandle socket, std::string_view forwardedFrom);
    // True when that was the bound socket, which then no longer is.
    bool ResetClientSocket(SocketHandle socket);
    SocketHandle GetClientSocket() const { return GetPeer().socket; }  // 0: the page is gone
    bool GetLocalAccess() const { return GetPeer().isLocal; }
    // Until a socket is bound again: a request has come from another machine.
    void RevokeLocalAccess();
    uint32_t GetClientProcessId() const { return GetPeer().process.processId; }
    uint32_t GetSessionId() const { return GetPeer().process.sessionId; }  // the Windows session of that process

    // Binds the client to the origin's domain, NormalizeOrigin(origin). False when it belongs to another.
    bool SetDomain(std::string_view origin);
    // What SetDomain would answer.
    bool AdmitsOrigin(std::string_view origin) const;
    std::string GetCurrentDomain() const { return GetPeer().domain; }

    // The page's name for its visit, within which an answer of "this time" holds.
    void SetSessionId(std::string name);
    void SetLanguageForSecurity(uint32_t language);
    void SetBrowserType(uint32_t type) { m_browserType = type; }
    uint32_t GetBrowserType() const override { return m_browserType; }

    // ---- The gates (client_access.cpp). Each clears the error, or records its refusal. ----

    // Where the settings ask for it the user decides, once in the client's life, and the caller waits.
    bool GetIfAllowScannerAccess() { return PassGate(SiteAccessKind::Scanner); }
    bool CheckFileAccess() { return PassGate(SiteAccessKind::LocalFile); }
    // The gate, then the path that a page or REST names.
    bool CheckFileAccess(std::string_view path, NamedPathUse use) {
        return CheckFileAccess() && AdmitNamedPath(path, use);
    }
    // After the file gate, for each path that a page or REST names. A path that is not absolute is refused as the
    // operation refuses one that it cannot use: it would act on the working folder of whichever process runs the
    // operation, which for a service is often the system's own. A file is held to CheckReadPath too.
    bool AdmitNamedPath(std::string_view path, NamedPathUse use);
    // The same for each of a list of paths.
    bool AdmitNamedPaths(std::span<const std::string> paths, NamedPathUse use);
    bool CheckWebcamAccess() { return PassGate(SiteAccessKind::Camera); }

    // The files that the user has picked, or a scanner has written. The kind of slash does not matter; case does.
    void AddFileToWhiteList(std::string_view path);
    bool FileIsInWhiteList(std::string_view path) const;

    // ---- The workers (client_workers.cpp) ----

    void StartWorkerLink();
    void CloseWorkerProcess();
    // After one of the two cancels below: operations start workers again, for the same peer.
    void ResumeWorkers() { m_links.SetClientProcess(GetPeer().process); }
    // See CWorkerLinks.
    bool IsScanTaskPending() { return m_links.IsScanTaskPending(); }
    void CancelAllPendingOperationAndExit(bool cancelAll) { m_links.CancelAllPendingOperationAndExit(cancelAll); }
    void CancelScanAndExit() { m_links.CancelScanAndExit(); }
    bool SendEventToScannerUI(const Json::Value& event) { return m_links.SendEventToScannerUI(event); }
    void PingWorker() { m_links.PingWorker(); }
    void SetOpenSourceTimeout(uint32_t milliseconds) { SetOperationTimeout(MemberId::OpenSource, milliseconds); }

    // ---- Scanners (client_sources.cpp) ----

    // Behind the scanner gate. Enabling returns when the scan is over.
    bool OpenSourceManager() { return GetIfAllowScannerAccess() && Base::OpenSourceManager(); }
    bool OpenSource() { return GetIfAllowScannerAccess() && Base::OpenSource(); }
    bool SelectSource() { return GetIfAllowScannerAccess() && Base::SelectSource(); }
    bool EnableSource() { return GetIfAllowScannerAccess() && Base::EnableSource(); }
    bool EnableSourceUI() { return GetIfAllowScannerAccess() && Base::EnableSourceUI(); }
    bool AcquireImage() { return EnableSource(); }
    bool SelectSourceByIndex(int32_t index);
    std::optional<uint16_t> GetSourceCount() override;
    // Another type, or `force`, takes a new worker: Busy while a scan command runs on another thread.
    bool SetImageCaptureDriverType(TwainDriverType type, const SDriverSwitch& options = {}) override;
    // Held by the thread of a scan command, which lists, chooses, opens, sets up or starts the source, for as long as
    // it runs, so that no command of another queue replaces the worker under it. It waits for a switch under way.
    std::unique_lock<std::recursive_mutex> HoldSourceChoice() { return std::unique_lock(m_sourceChoiceLock); }

    // The source that was used last, else the system's default, else the first.
    bool SelectLatestSource();
    bool CancelAllPendingTransfers();
    DataSourceStatus GetDataSourceStatus();

    // Behind the file gate.
    bool GetCustomDSData(const std::string& path) {
        return CheckFileAccess(path, NamedPathUse::Destination) && Base::GetCustomDSData(path);
    }
    bool SetCustomDSData(const std::string& path) {
        return CheckFileAccess(path, NamedPathUse::File) && SetCustomDSDataFromFile(path);
    }
    bool SetFileXferInfo(std::string_view path, TW_UINT16 format);

    // ---- The end of a scan (client_notices.cpp) ----

    // A scan ends for the page with one OnPostAllTransfers (OnCaptureEnd for a camera's), after everything else of it,
    // however it ends. A command holds a ScanEnd on its thread from the moment that the page may count on that end,
    // and until it answers. The first end that the session raises on that thread meanwhile is the scan's: the worker's
    // last event, a worker's death, a capture that failed. Any later one is the same end again, and goes nowhere. A
    // scan that never got so far is ended by the holder's destruction. One held while another of the same client is
    // held on the thread adds nothing to it.
    class ScanEnd {
    public:
        explicit ScanEnd(CTwainClient& client);
        ~ScanEnd();
        ScanEnd(const ScanEnd&) = delete;
        ScanEnd& operator=(const ScanEnd&) = delete;

        // Whether the calling thread holds one for the client: a scan of its own is under way there.
        static bool IsHeld(const CTwainClient& client) { return Find(client) != nullptr; }

    private:
        friend class CTwainClient;
        // The one that owns the end of the client's scan on this thread, if one is held.
        static ScanEnd* Find(const CTwainClient& client);

        static thread_local ScanEnd* t_innermost;

        CTwainClient& m_client;
        const TransferSource m_source;
        ScanEnd* const m_outer;
        const bool m_joined;
        bool m_ended = false;
    };

    // ---- Webcams (client_webcam.cpp); see WebCamManager ----

    // Behind the webcam gate.
    std::optional<SWebcamChoice<std::string>> GetWebcamSourceList();
    bool SelectWebcam(std::string_view name);
    std::optional<SWebcamChoice<std::string>> GetMediaType();
    bool SetMediaType(std::string_view name);
    std::optional<SWebcamChoice<std::string>> GetWebcamResolution();
    bool SetWebcamResolution(std::string_view name);
    std::optional<SWebcamChoice<uint32_t>> GetFrameRate();
    bool SetFrameRate(int32_t rate);
    bool SetVideoRotateMode(int32_t mode);
    std::optional<SWebcamProperty> GetWebcamProperty(WebcamPropertySet set, int32_t index);
    bool SetWebcamProperty(WebcamPropertySet set, int32_t index, int32_t value, bool automatic);
    // The quality counts only for a video that is playing already.
    static constexpr int32_t kDefaultFrameQuality = -1;
    bool PlayVideo(VideoAction action, int32_t quality = kDefaultFrameQuality);
    // Adds the video's current frame to the list, or else a still that is taken for the purpose.
    bool CaptureImage();

    // Ends the video and closes the camera.
    bool StopCapture();
    // The video's current frame, or NoImage. One that the camera compressed keeps the camera's quality.
    GlobalBlock GetWebcamFrameAsJpeg(int32_t quality = kDefaultFrameQuality);
    GlobalBlock GetWebcamFrameDIB();
    // What kDefaultFrameQuality stands for from now on.
    void SetWebcamFrameQuality(int32_t quality);
    // The module's own words for the calling thread's error, if it had any.
    std::string GetWebcamErrorText() const;

    // ---- Capabilities (client_capabilities.cpp); see CCapWorkArea ----

    // Empty when it fails.
    std::string GetCapabilities(std::string request);
    // Also gives the answer to a request that failed; null when there is none. The request is written for the session
    // once, and its answer read once.
    Json::Value SetCapabilities(const Json::Value& request);

    TW_UINT16 GetCapability() { return Read(CapWorkArea().cap); }
    TW_UINT16 GetCapType() { return Read(CapWorkArea().conType); }
    TW_UINT16 GetCapValueType() { return Read(CapWorkArea().valueType); }
    void SetCapValueType(TW_UINT16 type) { Write(CapWorkArea().valueType, type); }
    double GetCapValue() { return Read(CapWorkArea().value); }
    void SetCapValue(double value) { Write(CapWorkArea().value, value); }
    std::string GetCapValueString() { return ReadAnsi(CapWorkArea().valueString); }
    void SetCapValueString(std::string_view text);

    double GetCapMinValue() { return Read(CapWorkArea().range.minValue); }
    void SetCapMinValue(double value) { Write(CapWorkArea().range.minValue, value); }
    double GetCapMaxValue() { return Read(CapWorkArea().range.maxValue); }
    void SetCapMaxValue(double value) { Write(CapWorkArea().range.maxValue, value); }
    double GetCapStepSize() { return Read(CapWorkArea().range.stepSize); }
    void SetCapStepSize(double value) { Write(CapWorkArea().range.stepSize, value); }
    double GetCapCurrentValue() { return Read(CapWorkArea().range.currentValue); }
    void SetCapCurrentValue(double value) { Write(CapWorkArea().range.currentValue, value); }
    double GetCapDefaultValue() { return Read(CapWorkArea().range.defaultValue); }

    uint32_t GetCapCurrentIndex() { return Read(CapWorkArea().enumeration.currentIndex); }
    void SetCapCurrentIndex(uint32_t index) { Write(CapWorkArea().enumeration.currentIndex, index); }
    uint32_t GetCapDefaultIndex() { return Read(CapWorkArea().enumeration.defaultIndex); }

    // Zero or empty, with InvalidIndex, for an item that the container lacks. Numbers and frames may be set ahead of
    // the count. A container of one value has its frame at every index.
    double GetCapItems(int32_t index);
    bool SetCapItems(int32_t index, double value);
    std::string GetCapItemsString(int32_t index);
    bool SetCapItemsString(int32_t index, std::string_view text);
    float CapGetFrameLeft(int32_t index) { return CapGetFrame(index).left; }
    float CapGetFrameTop(int32_t index) { return CapGetFrame(index).top; }
    float CapGetFrameRight(int32_t index) { return CapGetFrame(index).right; }
    float CapGetFrameBottom(int32_t index) { return CapGetFrame(index).bottom; }
    bool CapSetFrame(int32_t index, const SFrame& frame);

    // ---- Options of the session (client_properties.cpp) ----

    bool GetAutoCreateFolder() const { return m_bAutoCreateFolder; }
    void SetAutoCreateFolder(bool on) { m_bAutoCreateFolder = on; }
    bool GetIfDeleteFileFromTWAINCameraAfterAcquire() { return Read(m_deleteCameraFiles); }
    void SetIfDeleteFileFromTWAINCameraAfterAcquire(bool on) { Write(m_deleteCameraFiles, on); }
    bool GetIfDisableSourceAfterAcquire() { return Read(m_bDisableAfterAcquire); }
    void SetIfDisableSourceAfterAcquire(bool on) { Write(m_bDisableAfterAcquire, on); }
    bool GetIfModalUI() { return Read(m_bModalUI); }
    void SetIfModalUI(bool on) { Write(m_bModalUI, on); }
    bool GetIfUseTwainDSM() { return Read(m_bUseTwainDSM); }
    void SetIfUseTwainDSM(bool on) { Write(m_bUseTwainDSM, on); }

    // How the application presents itself to the manager. While that is open, setting does nothing.
    std::string GetManufacturer() { return ReadAnsi(m_AppIdentity.Manufacturer); }
    void SetManufacturer(std::string_view text) { SetAnsiIdentityText(m_AppIdentity.Manufacturer, text); }
    std::string GetProductFamily() { return ReadAnsi(m_AppIdentity.ProductFamily); }
    void SetProductFamily(std::string_view text) { SetAnsiIdentityText(m_AppIdentity.ProductFamily, text); }
    std::string GetProductName() { return ReadAnsi(m_AppIdentity.ProductName); }
    void SetProductName(std::string_view text) { SetAnsiIdentityText(m_AppIdentity.ProductName, text); }
    std::string GetVersionInfo();
    void SetVersionInfo(std::string_view text) { SetIdentityText(m_AppIdentity.Version.Info, text); }

    // Of the whole service, and kept in its configuration: 0 is off, 1 is on, and any other level is a mask.
    uint16_t GetLogLevel();
    void SetLogLevel(int16_t level);

    // ---- The last transfer (client_properties.cpp) ----

    int32_t GetTransferImageWidth() { return Read(m_ImageInfo.imageWidth); }
    int32_t GetImageLength() { return Read(m_ImageInfo.imageLength); }
    float GetTransferXResolution() { return Read(m_ImageInfo.xResolution); }
    float GetTransferYResolution() { return Read(m_ImageInfo.yResolution); }
    int16_t GetImageBitsPerPixel() { return Read(m_ImageInfo.bitsPerPixel); }
    int16_t GetImagePixelType() { return Read(m_ImageInfo.pixelType); }

    float GetImageLayoutFrameLeft() { return Read(m_ImageLayout.frame.left); }
    float GetImageLayoutFrameTop() { return Read(m_ImageLayout.frame.top); }
    float GetImageLayoutFrameRight() { return Read(m_ImageLayout.frame.right); }
    float GetImageLayoutFrameBottom() { return Read(m_ImageLayout.frame.bottom); }
    uint32_t GetImageLayoutDocumentNumber() { return Read(m_ImageLayout.documentNumber); }
    uint32_t GetImageLayoutPageNumber() { return Read(m_ImageLayout.pageNumber); }
    uint32_t GetImageLayoutFrameNumber() { return Read(m_ImageLayout.frameNumber); }

    // SequenceError when it brought no magnetic data.
    std::optional<std::string> GetMagData();
    std::optional<uint16_t> GetMagType();

    // ---- Options of loading and saving (client_properties.cpp) ----

    bool GetIfShowFileDialog() { return ReadSetting(&SOperatorSettings::showFileDialog); }
    void SetIfShowFileDialog(bool on) { WriteSetting(&SOperatorSettings::showFileDialog, on); }
    bool GetIfShowProgressBar() { return ReadSetting(&SOperatorSettings::showProgressBar); }
    void SetIfShowProgressBar(bool on) { WriteSetting(&SOperatorSettings::showProgressBar, on); }
    uint16_t GetJPEGQuality() { return ReadSetting(&SOperatorSettings::jpegQuality); }
    // Also of the JPEGs in a PDF. A quality outside 1 to 100 is refused, and changes nothing.
    bool SetJPEGQuality(int32_t quality);
    bool GetIfTiffMultiPage() { return ReadSetting(&SOperatorSettings::tiffMultiPage); }
    void SetIfTiffMultiPage(bool on) { WriteSetting(&SOperatorSettings::tiffMultiPage, on); }
    uint32_t GetTIFFCompressionType() { return ReadSetting(&SOperatorSettings::tiffCompression); }
    void SetTIFFCompressionType(uint32_t type) { WriteSetting(&SOperatorSettings::tiffCompression, type); }
    uint32_t GetPDFCompressionType() { return ReadSetting(&SOperatorSettings::pdfCompression); }
    void SetPDFCompressionType(uint32_t type) { WriteSetting(&SOperatorSettings::pdfCompression, type); }

    std::string GetPDFAuthor() { return ReadPdfInfo(&SPdfInfo::author); }
    void SetPDFAuthor(std::string_view text) { WritePdfInfo(&SPdfInfo::author, text); }
    std::string GetPDFCreationDate() { return ReadPdfInfo(&SPdfInfo::creationDate); }
    void SetPDFCreationDate(std::string_view text) { WritePdfInfo(&SPdfInfo::creationDate, text); }
    std::string GetPDFCreator() { return ReadPdfInfo(&SPdfInfo::creator); }
    void SetPDFCreator(std::string_view text) { WritePdfInfo(&SPdfInfo::creator, text); }
    std::string GetPDFKeywords() { return ReadPdfInfo(&SPdfInfo::keyWords); }
    void SetPDFKeywords(std::string_view text) { WritePdfInfo(&SPdfInfo::keyWords, text); }
    std::string GetPDFModifiedDate() { return ReadPdfInfo(&SPdfInfo::modifiedDate); }
    void SetPDFModifiedDate(std::string_view text) { WritePdfInfo(&SPdfInfo::modifiedDate, text); }
    std::string GetPDFProducer() { return ReadPdfInfo(&SPdfInfo::producer); }
    void SetPDFProducer(std::string_view text) { WritePdfInfo(&SPdfInfo::producer, text); }
    std::string GetPDFSubject() { return ReadPdfInfo(&SPdfInfo::subject); }
    void SetPDFSubject(std::string_view text) { WritePdfInfo(&SPdfInfo::subject, text); }
    std::string GetPDFTitle() { return ReadPdfInfo(&SPdfInfo::title); }
    void SetPDFTitle(std::string_view text) { WritePdfInfo(&SPdfInfo::title, text); }
    std::string GetPDFVersion() { return ReadPdfInfo(&SPdfInfo::version); }
    void SetPDFVersion(std::string_view text) { WritePdfInfo(&SPdfInfo::version, text); }

    uint32_t GetPDFConvertMode() { return ReadSetting(&SOperatorSettings::pdfRead).ConvertMode(); }
    bool SetPDFConvertMode(uint32_t mode) { return mode == GetPDFConvertMode() || Base::SetPDFConvertMode(mode); }
    std::string GetPDFReaderOptions() const { return GetSettings().pdfRead.Json(); }
    // A "password" in the JSON turns encryption on.
    bool SetPDFSettings(std::string json);

    // ---- The image list and the page's selection (client_images.cpp) ----

    // 0 when there is no such image.
    int32_t GetImageWidth(int32_t number) { return GetImageHeader(number).biWidth; }
    int32_t GetImageHeight(int32_t number) { return GetImageHeader(number).biHeight; }
    uint16_t GetImageBitDepth(int32_t number) { return GetImageHeader(number).biBitCount; }
    int32_t GetImageXResolution(int32_t number) { return WholeDpi(GetImageHeader(number).biXPelsPerMeter); }
    int32_t GetImageYResolution(int32_t number) { return WholeDpi(GetImageHeader(number).biYPelsPerMeter); }

    int32_t GetSelectedImagesCount();
    // A count that is out of range is brought into it, and is an error all the same.
    bool SetSelectedImagesCount(int32_t count);
    int32_t GetSelectedImageIndex(int32_t position);  // -1 outside the selection
    bool SetSelectedImageIndex(int32_t position, int32_t number);
    ViewMode GetViewMode();
    void SetViewMode(int16_t columns, int16_t rows);
    // The numbers that an index list stands for; an empty one stands for the selection, or else the current image. They
    // are not checked. Nothing, with the error -2201, for a list that ParseIndexList cannot read.
    std::optional<std::vector<int32_t>> ResolveIndexList(std::string_view indexList);

    bool RemoveImage(int32_t number) { return Base::RemoveImage(number, /*notify=*/true); }
    // In id mode the listed images, up to the first that is missing. In index mode the current one, whatever is listed.
    bool RemoveAllSelectedImages(std::string_view ids, RemovalNotice notice);
    // The same, or every image when none is listed.
    void RemoveAllImages(std::string_view ids = {}, RemovalNotice notice = RemovalNotice::None);
    // Reports the whole list as if it had just been appended.
    void NotifyImageListState();

    // `format` counts for ImageFileType::Rgba alone.
    bool UpdateImage(int32_t number, ByteView bytes, ImageFileType type, const RgbaFormat& format = {});
    std::optional<double> GetSkewAngleFromBinary(ByteView bytes, ImageFileType type, const RgbaFormat& format = {});
    bool IsBlankImage(int32_t number, bool withoutBorders);
    bool IsBlankImageEx(int32_t number, const RECT& rect, int mode);
    bool PrintEx(bool showDialog, std::string_view indexList) {
        const auto images = ResolveIndexList(indexList);
        return images && Print(*images, showDialog);
    }

    // ---- Loading (client_loading.cpp). Whatever reads or writes a file or the clipboard is behind the file gate. ----

    bool LoadImageFromFile(const std::string& path, ImageFileType type);
    bool LoadDibFromClipboard() { return CheckFileAccess() && Base::LoadDibFromClipboard(); }
    bool ConvertPDFToImage(const std::string& path) {
        return CheckFileAccess(path, NamedPathUse::File) && Base::ConvertPDFToImage(path);
    }

    // Every page of a file of any known format.
    bool LoadImageFromBytes(ByteView file);
    bool LoadImageFromMemory(const SReceivedBytes& received);
    // These two also report their progress.
    bool LoadImageChunk(const SReceivedBytes& received);
    bool LoadImageFromBase64(std::string_view text, int32_t type);

    // Adds the first page of a file, as if a device had delivered it. Gives the image; when there is none its id is
    // kNoImage, and its number kNoImage when the list refused it, or the error code when the file cannot be decoded.
    AddedImage OnBitmapAcquired(uint32_t sourceKind, ByteView file);
    using CBrowserAddOnBase::OnBitmapAcquired;
    GlobalBlock ConvertToDIB(ByteView file) override;
    // As the pages of one PDF: one file worker, and its renderers side by side.
    void ConvertPdfPagesToDIBs(std::span<const ByteView> pdfs,
                               const std::function<void(size_t, GlobalBlock)>& take) override;

    // ---- Files (client_files.cpp), all behind the file gate; see CImageOperator ----

    // While IfShowFileDialog is on the user chooses the path, and is not asked about the site as well.
    bool SaveAsBMP(const std::string& path, int32_t number);
    bool SaveAsJPEG(const std::string& path, int32_t number);
    bool SaveAsPNG(const std::string& path, int32_t number);
    bool SaveAsGIF(const std::string& path, int32_t number);
    bool SaveAsTIFF(const std::string& path, int32_t number);
    bool SaveAsPDF(const std::string& path, int32_t number);
    bool SaveAllAsMultiPageTIFF(const std::string& path);
    bool SaveAllAsPDF(const std::string& path);
    // The first appends to an existing file.
    bool SaveSelectedImagesAsMultiPageTIFF(const std::string& path, std::string_view indexList);
    bool SaveSelectedImagesAsMultiPagePDF(const std::string& path, std::string_view indexList);
    bool SaveBlobToFile(const std::string& path, ByteView bytes);

    bool FileExists(const std::string& path) {
        return CheckFileAccess(path, NamedPathUse::File) && Base::FileExists(path);
    }
    bool FolderExists(const std::string& folder) {
        return CheckFileAccess(folder, NamedPathUse::Folder) && Base::FolderExists(folder);
    }
    bool KVTDeleteFile(const std::string& path) {
        return CheckFileAccess(path, NamedPathUse::File) && Base::KVTDeleteFile(path);
    }
    bool KVTDeleteFolder(const std::string& folder) {
        return CheckFileAccess(folder, NamedPathUse::Folder) && Base::KVTDeleteFolder(folder);
    }
    bool KVTCopyFile(const std::string& source, const std::string& destination);
    std::optional<std::string> GetFileSize(const std::string& path);
    GlobalBlock EncodeAsBase64(const std::string& path);

    std::optional<uint32_t> TiffPageCount(const std::string& path);
    bool MergeTiff(const std::string& sources, const std::string& destination);
    std::optional<uint32_t> SplitTiff(const std::string& source, int32_t pagesPerFile, const std::string& destination);
    bool IsTextBasedPDF(const std::string& path);
    bool IsRasterizationRequired(const std::string& path);

    // ---- Handing images out (client_output.cpp). A false block means failure. ----

    // `image` is a number, in decimal or else hexadecimal, or a uid.
    GlobalBlock GetImageDIP(const std::string& image, HostImageForm form);
    GlobalBlock GetImageByIndex(const std::string& image, const DisplayRequest& request);

    // See EncodeImagesToBlob.
    GlobalBlock SaveImagesAsBinary(std::string_view indexList, ImageFileType type);
    std::optional<std::string> SaveImagesToBase64Binary(std::string_view indexList, ImageFileType type);
    size_t GetImageSizeWithSpecifiedType(int32_t number, ImageFileType type);

    // Encodes the images and keeps the file for the call below, which takes it. Here only a list that is left out
    // stands for the selection.
    size_t GetSelectedImagesSize(ImageFileType type, const std::optional<std::string>& indexList);
    std::optional<std::string> SaveSelectedImagesToBase64Binary();

    // The bytes of the file at `path`, behind the file gate; without a path, the encoded image or selection.
    static constexpr int32_t kSelection = -2;
    GlobalBlock SaveSelectedImagesToBytes(ImageFileType type, int32_t number, const std::string& path);

    // Writes the file, enciphered for an upload, to a path of the service's own choosing. Gives its size before
    // padding.
    std::optional<uint32_t> SaveImagesEncrypted(ImageFileType type, const std::string& path, std::string_view key,
                                                std::string_view indexList);

    // The pages of the first, if there is one, followed by those of the second.
    GlobalBlock MergePDFDocuments(ByteView first, ByteView second, const std::string& secondPassword,
                                  const std::string& settings);

    // ---- Text recognition (client_recognition.cpp) ----

    // The images are those of the scope. The request's files are behind the file gate.
    std::optional<StatusAnswer> OCRRecognize(OcrScope scope, int32_t number, std::string_view indexList,
                                             OcrRequest request);

    // The images' OCR results, of which there must be one, as a PDF, or for OcrOutputFormat::None as plain text. An
    // unknown format gives nothing, and no error. The file is behind the file gate, and the user confirms its path.
    GlobalBlock GetOcrResultData(std::string_view indexList, OcrOutputFormat format);
    bool SaveOcrResultToFile(std::string_view indexList, OcrOutputFormat format, const std::string& path);

    // ---- The chain's notices, which become events (client_notices.cpp) ----

    void OnPreAllTransfers() override { m_evtPreAllTransfers.Invoke(GetTransferSource()); }
    void OnPreTransfer() override { m_evtPreTransfer.Invoke(); }
    void OnPostTransfer() override { m_evtPostTransfer.Invoke(GetTransferSource()); }
    void OnPostTransferAsync() override {}  // OnTransferFileInfo says more
    void OnTransferCancelled() override { m_evtTransferCancelled.Invoke(); }
    void OnTransferError() override { m_evtTransferError.Invoke(GetTransferSource()); }
    void OnPostAllTransfers() override;
    void OnSourceUIClose() override { m_evtSourceUIClose.Invoke(); }
    bool OnTransferFileInfo(int32_t number, uint32_t sourceKind) override;
    void OnRemoteScanStatus(const std::string& status) override { m_evtRemoteScanStatus.Invoke(status); }

    void OnBitmapChanged(const BitmapChange& change) override;
    void OnBitmapChangedEx(const std::string& eventJson) override { m_evtBitmapChanged.Invoke({.text = eventJson}); }
    void OnDiskExceedLimit() override { m_evtDiskExceedLimit.Invoke(); }

    void OnPostLoad(const std::string& folder, const std::string& name, ImageFileType type) override;
    void OnGetFilePath(const SFilePathEvent& event) override;
    void OnPostLoadAsync(const SPostLoadEvent& event, MemberId operation) override;

    void OnOperateStatus(const std::string& text, int32_t percent) override;
    void OnInternetTransferPercentage(int32_t percent) override;
    std::string TransferOrigin() const override { return GetCurrentDomain(); }
    void OnAfterOperate(std::optional<MemberId> operation, ErrorCode code) override;
    void OnAfterOperateEx(MemberId operation, ErrorCode code) override;

protected:
    // The user's answer to the question whether the site may have that access; None when there was none.
    virtual SiteDecision AuthenticateInWorker(const std::string& siteText, SiteAccessKind kind, uint32_t language);

    bool SelectSourceBeforeOpen() override;
    bool HasWorker() const override { return true; }
    RouteResult DoOperationInNewProcess(MemberId operation, bool wait) override;
    GlobalBlock DoOperationInNewProcessEx(MemberId operation, GlobalBlock request) override;

private:
    using Base = CBrowserAddOnBase;

    // ---- Decoding in a client of its own (client_loading.cpp) ----

    void PrepareDecoder(CTwainClient& decoder) const;

    struct SPeer {
        SocketHandle socket = 0;
        bool isLocal = true;
        SConnectionOwner process;
        std::string user;  // of that process's Windows session
        std::string origin;
        std::string domain;
        std::string sessionName;
        uint32_t language = 0;
    };

    // What every stored property does: clear the error, and touch the value under its lock.
    template <class T>
    T Read(const T& member);
    template <class T>
    void Write(T& member, const std::type_identity_t<T>& value);
    template <class T>
    T ReadSetting(T SOperatorSettings::*setting);
    template <class T>
    void WriteSetting(T SOperatorSettings::*setting, const std::type_identity_t<T>& value);
    std::string ReadAnsi(std::span<const char> member);
    void SetIdentityText(std::span<char> member, std::string_view text);
    void SetAnsiIdentityText(std::span<char> member, std::string_view text);
    std::string ReadPdfInfo(std::string SPdfInfo::*field) { return ReadSetting(&SOperatorSettings::pdfInfo).*field; }
    void WritePdfInfo(std::string SPdfInfo::*field, std::string_view text);
    std::optional<SExtImageInfo> FindMagneticData();

    // client_binding.cpp
    SPeer GetPeer() const;
    bool CheckAccessDomain(std::string_view origin, const std::string& domain) const;

    // client_access.cpp
    bool PassGate(SiteAccessKind kind, bool userChoosesFile = false);
    std::optional<FileChoice> PassFileGate(const std::string& path, NamedPathUse use, bool dialogIsConsent);
    SiteDecision GetDecision(SiteAccessKind kind);
    SiteDecision CheckAccessAuthorization(SiteAccessKind kind);

    // client_workers.cpp
    SSourceUISettings GetSourceUISettings() const override;
    int32_t GetWorkerTimeout(MemberId operation) const override { return GetOperationTimeout(operation); }
    bool LoadWorkerState(ByteView state) override;

    // client_sources.cpp
    bool SelectRememberedSource();

    // client_webcam.cpp
    void SendToWebcam(MemberId member, GlobalBlock request);
    void SetWebcamDllPath(const std::string& path) override;
    bool StartOrResumeVideo(int32_t quality);
    GlobalBlock CopyOfFrame(ByteView frame);
    // Null when there is none; Timeout recorded when its worker was stuck in the middle of one, and has been ended.
    std::shared_ptr<const SWebcamFrame> ReadWebcamFrame();
    void OnWebcamFrame(GlobalBlock dib) override;
    void OnVideoStopped(ErrorCode code, std::string_view text) override;
    void OnFileWorkerGone() override;

    // client_capabilities.cpp
    bool CheckCapIndex(int32_t index, uint32_t count);
    SFrame CapGetFrame(int32_t index);

    // client_images.cpp
    bool RemoveCurrentImage();
    bool RemoveImagesById(std::span<const int32_t> ids, RemovalNotice notice);
    void AnnounceRemoval(std::span<const int32_t> ids);

    // client_loading.cpp, client_files.cpp, client_output.cpp
    bool SaveToFile(const std::string& path, const std::function<bool(const FileChoice&)>& save);
    int32_t FindImageNumber(const std::string& image);
    std::optional<std::string> EncodeAsText(ByteView file, const char* operation);
    GlobalBlock ExchangeSelectedImagesBlob(GlobalBlock blob);

    // client_recognition.cpp
    bool CheckAnyOcrResult(ImageNumbers images);
    std::optional<std::string> BuildOcrText(ImageNumbers images);

    // client_notices.cpp
    TransferSource GetTransferSource() const;
    void ReportStart() { OnOperateStatus("Processing...", kNoPercentage); }
    void ReportEnd() { OnOperateStatus({}, 100); }

    const WorkerPolicy m_workerPolicy;
    ThreadErrors m_errors;
    std::atomic<uint32_t> m_browserType = 0;
    bool m_deleteCameraFiles = false;  // for the page to read back: no transfer looks at it

    mutable std::mutex m_peerLock;  // guards the next four
    SPeer m_peer;
    std::map<SiteAccessKind, SiteDecision> m_decisions;
    uint64_t m_decisionsAfterRemovals = 0;  // the store's count of removals when they were kept
    std::set<std::string> m_whiteList;

    std::recursive_mutex m_sourceChoiceLock;  // see HoldSourceChoice

    mutable std::mutex m_selectionLock;  // guards the next two
    CImageViewer m_viewer;
    GlobalBlock m_selectedImagesBlob;

    static constexpr int32_t kInitialFrameQuality = 85;
    const std::unique_ptr<WebCamManager> m_webcam;
    const std::unique_ptr<WebcamVideo> m_video;
    std::atomic<int32_t> m_frameQuality = kInitialFrameQuality;

    // Last, because their threads use everything above until they are gone.
    CWorkerLinks m_links{*this, *this};
};

template <class T>
T CTwainClient::Read(const T& member) {
    ClearError();
    const std::scoped_lock lock(m_stateLock);
    return member;
}

template <class T>
void CTwainClient::Write(T& member, const std::type_identity_t<T>& value) {
    ClearError();
    const std::scoped_lock lock(m_stateLock);
    member = value;
}

template <class T>
T CTwainClient::ReadSetting(T SOperatorSettings::*setting) {
    ClearError();
    return GetSettings().*setting;
}

template <class T>
void CTwainClient::WriteSetting(T SOperatorSettings::*setting, const std::type_identity_t<T>& value) {
    ClearError();
    ChangeSettings([&](SOperatorSettings& settings) { settings.*setting = value; });
}
