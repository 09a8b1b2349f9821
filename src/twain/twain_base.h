// One TWAIN session, and the root of the scanning client's class chain: it keeps the chain's error state and decides
// where an operation runs.
//
//   closed --OpenSourceManager--> manager open --OpenSource--> source open --EnableSource--> enabled <--> transferring
//     (2)                            (3)                          (4)                          (5)           (6, 7)
//
// Opening opens what lies before it and closing closes what lies after it. An operation that fails returns false or
// nothing and records why with SetErrorCode; one that succeeds clears the error.
//
// The same class serves both ends of the worker link. A *routed* operation first offers itself to
// DoOperationInNewProcess: the service answers by sending SaveTwainBaseforServer() to the worker, which loads it,
// calls RunRoutedOperation and sends SaveTwainBaseforClient() back. So arguments and results travel in members.
//
// All TWAIN work belongs to one thread, whose message loop must pass every message to TranslateDSMMessage while a
// source is enabled; transfers and their events happen inside that call. Other threads may cancel, set the options,
// watch the call under way, use the state records and use the getters that return copies.
#pragma once

#include <corvantis/twain.h>
#include <json/forwards.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "foundation/handles.h"
#include "foundation/win32.h"
#include "service/write_rule.h"
#include "twain/cap_work_area.h"
#include "twain/image_info.h"
#include "twain/member_id.h"
#include "twain/new_image.h"
#include "twain/session_broker.h"

class CSourceChannel;
struct SFetchedImage;

// Which manager a session may load: Twain falls back on the system's TWAIN_32.DLL and applies the source filter.
enum class TwainDriverType : uint32_t { Twain = 0, Twain64 = 5 };

// Bits that hide sources from the list. A WIA source is one whose name begins with "WIA-".
namespace SourceFilter {
inline constexpr uint32_t kHideNonWia = 1;
inline constexpr uint32_t kHideWia = 2;
}  // namespace SourceFilter

namespace TransferOption {
// Events that the worker forwards to the service.
inline constexpr uint32_t kPreAllTransfersEvent = 0x1;
inline constexpr uint32_t kPreTransferEvent = 0x2;
inline constexpr uint32_t kPostTransferEvent = 0x4;
inline constexpr uint32_t kDefault = 15;

inline constexpr uint32_t kKeepImageInfo = 0x10;
inline constexpr uint32_t kExtImageInfo = 0x20;
// Which extended information, besides barcodes. The source's own list wins over the short set, and that over the full.
inline constexpr uint32_t kShortExtInfo = 0x40;
inline constexpr uint32_t kFullExtInfo = 0x80;
inline constexpr uint32_t kSupportedExtInfo = 0x100;

inline constexpr uint32_t kRemoteStatus = 0x200;    // the worker captures the driver's windows for a remote peer
inline constexpr uint32_t kKeepForeground = 0x400;  // the driver's dialog is not brought to the front
}  // namespace TransferOption

namespace FileEvent {
inline constexpr uint32_t kPostLoad = 1;
inline constexpr uint32_t kGetFilePath = 2;
}  // namespace FileEvent

enum class XferState : uint32_t { Running, Ended, CancelAsked, Reset };

// Positions in the table of time-outs.
enum class SessionTimeout : size_t { EnumSource = 0, PageTransfer = 5 };
// In milliseconds, by position. Listing the sources is not bounded unless a page asks for it.
inline constexpr std::array<uint32_t, 8> kDefaultSessionTimeoutsMs = {0,    10000, 10000, 10000,
                                                                      5000, 15000, 15000, 20000};

struct SDsmCall {
    TW_UINT16 dat;
    TW_UINT16 msg;
    int64_t startTime;  // seconds since 1970
};

struct SListedSource {
    TW_IDENTITY identity;
    std::string info;  // what the worker said about it besides; mostly empty
};

struct SLatestSourceName {
    std::string name;  // UTF-8; empty when none was ever selected
    uint32_t type;
};

bool IsWiaSourceName(std::string_view productName);

class CTwainBase {
public:
    static constexpr size_t kMaxSources = 128;

    CTwainBase();
    // Closes the source and the manager. No override is reached from here.
    virtual ~CTwainBase();
    CTwainBase(const CTwainBase&) = delete;
    CTwainBase& operator=(const CTwainBase&) = delete;

    // ---- The error state (twain_base.cpp) ----

    // The code passes through TwainCCToErrorCode. The sub-code is a system error, and is dropped with success.
    virtual void SetErrorCode(ErrorCode code, int32_t subCode = 0);
    // The text of the codes that have none of their own; empty clears it.
    virtual void SetErrorString(std::string_view text);
    virtual ErrorCode GetErrorCode() const;
    virtual int32_t GetSubErrorCode() const;
    virtual std::string GetErrorText() const;
    virtual std::string GetErrorTextOfCode(ErrorCode code, int32_t subCode = 0) const;
    virtual std::string GetErrorDetail() const;

    void ClearError() { SetErrorCode(ErrorCode::Success); }
    // To end an operation: `return Fail(ErrorCode::InvalidValue);`, `return Succeed();`.
    bool Fail(ErrorCode code, int32_t subCode = 0);
    bool Succeed();
    // Runs steps whose outcome must not replace the error that is recorded, its text included.
    void KeepingError(const auto& steps) {
        const ErrorCode code = GetErrorCode();
        const int32_t subCode = GetSubErrorCode();
        const std::string detail = GetErrorDetail();
        steps();
        SetErrorCode(code, subCode);
        SetErrorString(detail);
    }

    // ---- Settings (twain_base.cpp) ----

    void SetTWAINWindowHandle(HWND window, HINSTANCE instance);
    HWND GetTWAINWindowHandle() const { return m_hTwainWnd; }
    // 0 to 30, for the whole process.
    void SetLogLevel(int32_t level);
    bool SetImageCaptureDriverType(TwainDriverType type, uint32_t sourceFilter);
    TwainDriverType GetDriverType() const { return m_dwDriverType; }
    uint32_t GetSourceFilter() const { return m_dwSourceFilter; }
    void SetTransferOptions(uint32_t options) { m_dwTransferOptions = options; }
    uint32_t GetTransferOptions() const { return m_dwTransferOptions; }
    void SetFileEventMask(uint32_t mask) { m_dwFileEventMask = mask; }
    uint32_t GetFileEventMask() const { return m_dwFileEventMask; }
    void SetSessionTimeout(SessionTimeout which, uint32_t milliseconds);
    uint32_t GetSessionTimeout(SessionTimeout which) const;

    // JSON texts that travel to the worker: the chosen device, the options of the next acquisition, and
    // {"useApp2", "protocolMajor", "protocolMinor"} to change how the application presents itself to the manager.
    void SetDeviceJson(std::string json);
    std::string GetDeviceJson() const;
    void SetAcquireOptionsJson(std::string json);
    void SetIdentityJson(std::string json);

    // Whether a file may be saved at the path: its folder exists, or will be created.
    bool CheckSaveFolder(const std::string& path);
    // The canonical form of a path that a page names for writing, which is the one to write to; nothing, with
    // CheckWritePath's refusal as the error, where no file may be written (a file that is there judged as opened, as
    // OpenJudgedFile does, so that a hard link is judged as the file it is), and CannotFindPath for a folder (a path
    // that ends in a separator, or in a name of dots and blanks, which the system drops) that does not exist.
    std::optional<std::string> AdmitWritePath(std::string_view path);
    // CheckRemovePath's refusal as the error, where the file or folder may not be removed.
    bool AdmitRemovePath(std::string_view path);
    // Records a rule's refusal of a path. SystemFolderForbidden serves writes, reads and removals alike, and is given
    // the words of the one that was refused.
    bool RefusePath(ErrorCode refusal, FileUse use);
    // An existing file or folder opened for that use and judged as opened (OpenJudgedFile): the handle through which to
    // read, write or remove it. Empty, with the refusal or the system's error as the error, where it may not be used.
    UniqueHandle OpenAdmittedFile(const std::string& path, FileUse use, DWORD access,
                                  DWORD flags = FILE_ATTRIBUTE_NORMAL);
    // The folder in which the file at the path is to be made, opened for that and judged as opened. The folders missing
    // on its way are made one by one, each inside the one before through its handle and judged in turn, so that a
    // folder on the way that is swapped for a link meanwhile takes no folder and no file elsewhere. Empty, with the
    // error, else.
    UniqueHandle OpenFolderToWriteIn(const std::string& path);

    // ---- Routing (routing.cpp) ----

    // Runs a routed operation, or CancelAllPendingTransfers, with the arguments that the loaded request holds. Empty
    // for any other id. False always leaves an error code, which is all that the service learns.
    std::optional<bool> RunRoutedOperation(MemberId id);

    void SetBroker(std::unique_ptr<ISessionBroker> broker) { m_pBroker = std::move(broker); }
    ISessionBroker* GetBroker() const { return m_pBroker.get(); }

    // ---- The manager and its sources (manager.cpp, sources.cpp); routed ----

    bool OpenSourceManager();
    bool CloseSourceManager();
    // Opens the selected source, or the manager's default when none is selected.
    bool OpenSource();
    bool CloseSource();
    // Shows the manager's dialog.
    bool SelectSource();
    bool SelectSourceByIndex(int32_t index);
    // Refreshes GetDefaultSourceIdentity().
    bool GetDefaultSourceName();
    // Both see to it that the source list is there.
    bool GetDataSourceCountEx();
    bool GetDataSourceName();

    // These two open the manager when it is closed.
    uint16_t GetSourceCount();
    std::optional<SListedSource> GetSourceIdentityByIndex(int32_t index);

    // The source that was selected last on this machine, as the configuration has it.
    SLatestSourceName GetLatestSourceName();

    // Closes what this process has open and forgets the state that another process reported.
    void ResetTwainSession();
    // For the service, as soon as it knows that the process that had the source open has died, from any thread: the
    // source is lost with everything set on it, and counts as closed. Until the page chooses again (StartAfresh), an
    // operation that would use, open or choose the page's source fails with Timeout, as the death did, where a new
    // process would open it afresh with the driver's defaults.
    void LoseSource();
    // How many sources were lost so, for a command that must not go on with another source than the one it set up.
    uint32_t GetLostSourceCount() const { return m_dwLostSources; }
    // False, with Timeout recorded, when the operation would use the page's source and that was lost.
    bool CheckSourceKept(MemberId id);
    // Runs what the page itself asked for to open, close or choose a source: a source lost before stays lost only
    // when that fails. A death noticed meanwhile, as of a worker that never received the choice, does not stop the
    // choice, which goes to a new worker; once it has succeeded there, no source is lost.
    bool StartAfresh(const std::function<bool()>& choose);
    // For a process that is told to end: cancels the scan, then resets the session. Safe from a message that is
    // pumped inside TranslateDSMMessage or RunRoutedOperation: the page in hand is still delivered, and the reset
    // follows before that call returns.
    void AbortTwainSession();

    bool IsSourceManagerOpen() const { return m_bDSMOpened; }
    bool IsSourceOpen() const { return m_bDSOpened && !m_bDSLost; }
    bool IsSourceEnabled() const { return m_bDSEnabled && !m_bDSLost; }
    // Their texts are in the ANSI code page; read them with FixedText.
    TW_IDENTITY GetSourceIdentity() const;
    TW_IDENTITY GetDefaultSourceIdentity() const;
    // The call into the manager that has not returned yet, for a thread that watches for hanging drivers.
    std::optional<SDsmCall> GetCurrentDsmCall() const;

    // ---- Enabling (enabling.cpp) ----

    // Routed. Success means that the source is armed: pages come later, through TranslateDSMMessage.
    bool EnableSource();
    // Routed. Shows the driver's settings dialog only; OnSourceUIClose tells when it has closed.
    bool EnableSourceUI();
    bool DisableSource();
    // True when the message was the source's and must not be dispatched.
    bool TranslateDSMMessage(MSG& message);

    // ---- Transfers (transfers.cpp, file_transfer.cpp) ----

    // Routed. TWSX_...; needs an open source, and goes back to native when that closes.
    bool SetTransferMode(TW_UINT16 mode);
    TW_UINT16 GetTransferMode() const { return m_wXferMech; }
    // Routed. The file of file transfers; "<>" or "<%03d>" in the name stands for the number of the page.
    bool SetFileXferInfo(std::string_view name, TW_UINT16 format);
    // From any thread. The page being transferred is still delivered.
    void CancelAllPendingXfersAsync();
    void MarkTransfersEnded() { m_dwXferState = XferState::Ended; }
    XferState GetXferState() const { return m_dwXferState; }
    // What the source last said is left (-1: it cannot tell); 0 outside a transfer.
    int16_t GetPendingXfers();

    // About the last image. Taking the extended information leaves all but its `others`, which are reported once.
    SImageInfo GetLastImageInfo() const;
    SImageLayout GetLastImageLayout() const;
    SExtImageInfo GetExtImageInfo() const;
    SExtImageInfo TakeExtImageInfo();
    std::string GetXferFileName() const;
    // The service's end of a transfer, which counts from then on as one of this scan's: the file that the worker names
    // for it, when that is the one that the template names for the transfer's number; empty when it went to none.
    // Nothing when the worker names the file of another transfer, which nobody may then read or remove.
    std::optional<std::string> EndXferFile();

    // ---- Capabilities (capabilities.cpp, cap_json_*.cpp); what reaches the source is routed and needs it open ----

    CCapWorkArea& CapWorkArea() { return m_Capability; }
    bool SetCapability(TW_UINT16 cap);
    bool SetCapType(TW_UINT16 conType);
    bool SetCapNumItems(uint32_t count);
    uint32_t GetCapNumItems();

    bool CapGet();
    bool CapGetCurrent();
    bool CapGetDefault();
    bool CapGetHelp();
    bool CapGetLabel();
    bool CapGetLabels();
    // Whether the capability supports every TWQC_... operation of the mask.
    bool CapIfSupported(uint32_t mask);
    bool CapSetRouted();
    bool CapReSet();
    // The current value of a numeric capability, in whatever container the source keeps it.
    std::optional<double> CapGetCurrentValue(TW_UINT16 cap);

    // Both open the source, take their request from the capability JSON and leave their answer there; the answer
    // to a request that failed, too. GetCapabilities takes an array of ids, or nothing for all; for
    // SetCapabilities see cap_request.h. The error code tells whether a batch was set.
    bool GetCapabilities();
    bool SetCapabilities();
    void SetCapabilityJson(std::string json);
    std::string GetCapabilityJson() const;

    // ---- The driver's own settings and the scan area (source_settings.cpp); routed, and they open the source ----

    std::optional<std::vector<uint8_t>> TakeCustomDSData();
    bool SetCustomDSData(ByteView data);
    bool SetImageLayout(const SFrame& frame);
    bool ResetImageLayout();

    // ---- State records (state_records.cpp) ----

    // The writers give an empty block when memory runs out. The readers trust nothing; a record that is cut short
    // leaves what was read before the cut.
    GlobalBlock SaveTwainBaseforServer();
    bool LoadTwainBaseforServer(ByteView record);
    GlobalBlock SaveTwainBaseforClient(uint32_t sequence);
    bool LoadTwainBaseforClient(ByteView record);

    // For those who write and read records of their own behind the copy header, as webcams do.
    bool WriteCopyHeader(CMemBuffer& buffer, uint32_t value, bool webcam);
    std::optional<BrokerCopyHeader> CheckCopyHeader(CMemBuffer& buffer);
    // Whether the calling thread deals with a webcam. Another may be serving a scan at the same time.
    static bool IsWebcamPeer();
    static void SetWebcamPeer(bool webcam);

    // ---- For the classes further down the chain ----

    // Takes the image, whether or not it can be stored. Gives its number in the list, or -1.
    virtual int32_t OnBitmapAcquired(SNewImage image);

    // A batch raises OnPreAllTransfers; for each page OnPreTransfer and then either OnBitmapAcquired (unless it went
    // to a file), OnPostTransfer and OnPostTransferAsync, or one of the two that end the batch, OnTransferCancelled
    // and OnTransferError, with the error code set; and last OnPostAllTransfers. A handler may pump messages.
    virtual void OnPreAllTransfers() {}
    virtual void OnPreTransfer() {}
    virtual void OnPostTransfer() {}
    virtual void OnPostTransferAsync();
    virtual void OnTransferCancelled() {}
    virtual void OnTransferError() {}
    virtual void OnPostAllTransfers() {}
    virtual void OnSourceUIClose() {}

    virtual void ChangeImageCaptureDriverType(uint32_t /*type*/) {}

protected:
    // `wait` is false for EnableSource alone, whose outcome arrives as events.
    virtual RouteResult DoOperationInNewProcess(MemberId /*id*/, bool /*wait*/) { return RouteResult::AskBroker; }
    // Whether the worker is serving a request for that operation.
    virtual bool IsTaskPending(MemberId /*id*/) { return false; }
    // The chance to choose m_SourceIdentity before a source is opened. False, with the error set, stops the opening.
    virtual bool SelectSourceBeforeOpen() { return true; }
    // As each call to the manager begins, on the thread that makes it.
    virtual void OnDsmCallBegin(const SDsmCall& /*call*/) {}
    // Called before a source is enabled, and when it no longer is.
    virtual void HookMessage() {}
    virtual void UnhookMessage() {}

    // Settings that the chain offers as properties.
    bool m_bShowUI = true;
    bool m_bModalUI = true;  // sources are always enabled modeless, which clears it
    bool m_bDisableAfterAcquire = false;
    bool m_bAutoCreateFolder = true;
    bool m_bUseTwainDSM = false;
    bool m_bScanInThread = false;
    bool m_bAllowDriverTypeChange = true;
    bool m_bSendRemoteStatus = false;  // requests turn TransferOption::kRemoteStatus on
    uint32_t m_dwAutoCropMethod = 0;
    uint32_t m_dwClientOption = 0;    // goes to the worker and comes back unchanged
    uint32_t m_dwWiaListRequest = 0;  // kWiaListRequest while OpenSourceManager is to fill m_WiaDeviceNames
    static constexpr uint32_t kWiaListRequest = 32;
    HINSTANCE m_hInstance = nullptr;

    // A reply may be loaded on another thread at any time: hold m_stateLock to touch the members of this block.
    mutable std::recursive_mutex m_stateLock;
    TW_IDENTITY m_AppIdentity = {};
    TW_IDENTITY m_SourceIdentity = {};
    std::vector<std::string> m_SourceNames;
    std::vector<std::string> m_WiaDeviceNames;
    SImageInfo m_ImageInfo;
    SImageLayout m_ImageLayout;
    SFrame m_RequestedFrame;
    SFrame m_SentFrame;

private:
    // What the message handler is in the middle of.
    enum class DsmEventState {
        Idle,
        Transferring,     // messages pumped from inside a transfer are not offered to the source
        Interrupted,      // an error or a cancel was reported; messages are offered again
        UiCloseDeferred,  // the dialog closed meanwhile, and its event waits for the end of the batch
    };
    struct SStateFields;

    bool FailForMemory(const std::string& function);

    // routing.cpp
    struct SRoutedOperation;
    static const SRoutedOperation* FindRoutedOperation(MemberId id);
    std::optional<bool> RunElsewhere(MemberId id);  // empty: run it here
    bool RunUninterrupted(const std::function<bool()>& work);

    // manager.cpp
    void InitAppIdentity();
    void ApplyIdentityOverrides();
    bool LoadSourceManager();
    TW_UINT16 CallDSMEntry(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
    void RecordCondition(TW_IDENTITY* dest, bool trace);
    bool CallManager(TW_UINT16 dat, TW_UINT16 msg, void* data);
    bool CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
    CSourceChannel Source();
    void ForgetSources();

    // sources.cpp
    bool MakeSureSourceNotEmpty();
    bool EnsureManagerOpen();
    bool EnsureSourceOpen();
    bool EnsureSourceOpenOutsideWorker();
    bool RequireOpenSource();
    bool CheckSourceNotLost();
    void EnumerateSources();
    bool IsListable(const TW_IDENTITY& source) const;
    bool SelectSourceByIndexEx();
    bool RememberSelection(bool selected);

    // enabling.cpp
    bool AcquireFromSource(MemberId id);
    bool ProcessDSMMessage(MSG& message);
    void HandleCloseRequest();
    void HandleCloseOk();
    void ReportSourceClosed(TW_UINT16 notice);
    void NoteInterruption(const char* event);
    void OnSourceUICloseInner();
    void OnPostAllTransfersInner();

    // transfers.cpp
    bool SetTransferModeInner();
    void TransferImage();
    bool TransferPage();
    SFetchedImage FetchImage();
    bool EndTransfer();
    void DropPendingXfers();
    void CancelAllPendingXfersInner();
    void DeliverPage(GlobalBlock image);
    void ReportLostPage(TW_UINT16 returnCode);
    void RefreshImageInfo();
    void ClearImageInfo();

    // file_transfer.cpp
    bool SetTWFileXferInfoRouted();
    bool SetTWFileXferInfo(uint32_t number);
    bool PrepareXferFile(const std::string& path);

    // capabilities.cpp
    bool CapGetByMsg(MemberId id, TW_UINT16 msg);
    bool CapIfSupportedEx();
    bool CapSet();
    TW_UINT16 GetCapItemType() const;
    bool CapReset();

    // cap_json_get.cpp, cap_json_set.cpp
    std::optional<std::vector<TW_UINT16>> ReadSupportedCaps();
    std::string ListSupportedCaps(std::vector<TW_UINT16> ids);
    ErrorCode ApplyCapabilityRequest(Json::Value& request);
    bool SetCapabilityFromJson(Json::Value& entry);
    bool SendCapabilityEntry(Json::Value& entry);

    // source_settings.cpp
    bool GetCustomDSData();
    bool SetCustomDSDataEx();
    bool SetImageLayoutInner();

    std::atomic<ErrorCode> m_nErrorCode = ErrorCode::Success;
    std::atomic<int32_t> m_nSubErrorCode = 0;
    std::string m_strErrorDetail;

    HWND m_hTwainWnd = nullptr;
    TwainDriverType m_dwDriverType = TwainDriverType::Twain;
    uint32_t m_dwSourceFilter = 0;
    std::atomic<uint32_t> m_dwTransferOptions = TransferOption::kDefault;
    std::atomic<uint32_t> m_dwFileEventMask = FileEvent::kPostLoad | FileEvent::kGetFilePath;
    std::array<uint32_t, 8> m_dwOperationTimeouts = kDefaultSessionTimeoutsMs;
    std::string m_strDeviceJson;
    std::string m_strDeviceJson2;
    std::string m_strIdentityJson;

    UniqueModule m_hDSMModule;
    DSMENTRYPROC m_pDSMEntry = nullptr;
    std::atomic<uint32_t> m_dwCurrentDSMOp = 0;
    std::atomic<int64_t> m_tCurrentDSMOpStart = 0;
    bool m_bDSMOpened = false;
    bool m_bDSOpened = false;
    bool m_bDSEnabled = false;
    std::atomic<bool> m_bDSLost = false;          // see LoseSource
    std::atomic<bool> m_bChoosingAfresh = false;  // while StartAfresh runs the page's choice
    std::atomic<uint32_t> m_dwLostSources = 0;
    std::vector<TW_IDENTITY> m_SourceList;
    TW_IDENTITY m_DefaultSourceIdentity = {};
    int32_t m_nSelectedSourceIndex = -1;

    DsmEventState m_nDSMEventState = DsmEventState::Idle;
    bool m_bCloseRequested = false;
    int m_busyDepth = 0;  // of RunUninterrupted
    bool m_bAbortPending = false;
    TW_UINT16 m_wXferMech = TWSX_NATIVE;
    std::atomic<XferState> m_dwXferState = XferState::Ended;
    int16_t m_sPendingXfers = -1;
    TW_SETUPFILEXFER m_SetupFileXfer = {"c:\\Corvantis.bmp", TWFF_BMP, 0};  // the name is a UTF-8 template
    std::string m_strXferFileName;
    // The transfers of this scan that have ended, as the service counts them: the worker takes the count with each
    // request, and a file that it names is admitted only as the template's for the next number.
    uint32_t m_dwXferFileCounter = 0;
    SExtImageInfo m_ExtImageInfo;

    CCapWorkArea m_Capability;
    std::string m_strCapabilityJson;
    std::vector<uint8_t> m_CustomDSData;

    std::unique_ptr<ISessionBroker> m_pBroker;
};
