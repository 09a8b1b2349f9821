// Loading the data source manager and calling into it.
#include <json/value.h>

#include <ctime>

#include "foundation/bitness.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "twain/session_log.h"
#include "twain/source_channel.h"
#include "twain/twain_base.h"

namespace {

// The manager's start-up code fails now and then while another process is using it.
constexpr int kLoadTries = 8;
// The pause follows each failed try, the last one included, so a load that keeps failing holds up
// the calling thread for at least 400 ms.
constexpr DWORD kLoadRetryPauseMs = 50;

// The folder functions return the length without the terminator, or the size they need when the
// buffer is too small. Hence MAX_PATH or more counts as failure, like 0, and gives an empty path.
std::string PathInSystemFolder(UINT(WINAPI* getFolder)(wchar_t*, UINT), std::string_view name) {
    wchar_t folder[MAX_PATH];
    const UINT length = getFolder(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return JoinPath(WStringToUtf8({folder, length}), name);
}

// Without an installed manager, one beside the program stands in for it (the simulated one of a developer's home). A
// 32-bit program finds its own in a sub-folder, since the 64-bit one has its place.
std::string GetTwainDsmPath() {
    const std::string installed = PathInSystemFolder(::GetSystemDirectoryW, "TWAINDSM.DLL");
    if (IsExistingFile(installed)) return installed;
    const std::string folder = GetThisModuleFolder();
    return kIs32BitProcess ? JoinPath(JoinPath(folder, k32BitTwainFolder), "TWAINDSM.DLL") : folder + "TWAINDSMx64.DLL";
}

// Just ERROR_DLL_INIT_FAILED is worth another try. A different error, such as a missing file,
// returns an empty module at once.
UniqueModule LoadWithRetries(const std::string& path) {
    for (int tries = 0; tries < kLoadTries; ++tries) {
        UniqueModule module(::LoadLibraryW(ToWidePath(path).c_str()));
        if (module || ::GetLastError() != ERROR_DLL_INIT_FAILED) return module;
        LogTrace("OpenSourceManager: LoadLibrary last error, let's retry:%lu\r\n", ::GetLastError());
        ::Sleep(kLoadRetryPauseMs);
    }
    return {};
}

// Relies on the numeric order of the TWAIN codes: 4 (TWRC_DSEVENT) to 7 (TWRC_ENDOFLIST) pass,
// while failure, check status and cancel (1 to 3) do not.
bool IsOrdinaryAnswer(TW_UINT16 returnCode) {
    return returnCode == TWRC_SUCCESS || (returnCode >= TWRC_DSEVENT && returnCode <= TWRC_ENDOFLIST);
}

// TWRC_CHECKSTATUS then means "done, though not quite as asked": a rounded value, a dialog that cannot be hidden.
bool ToleratesCheckStatus(TW_UINT16 dat, TW_UINT16 msg) {
    return dat == DAT_CAPABILITY || (dat == DAT_USERINTERFACE && (msg == MSG_ENABLEDS || msg == MSG_ENABLEDSUIONLY));
}

}  // namespace

// Replaces the whole identity, including the Id that the manager assigns on opening, so it belongs
// before OpenSourceManager.
void CTwainBase::InitAppIdentity() {
    m_AppIdentity = {.Version = {2, 1, TWLG_ENGLISH_USA, TWCY_USA, "Corvantis 19.4"},
                     .ProtocolMajor = 2,
                     .ProtocolMinor = 3,
                     .SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2};
    CopyToFixedText(m_AppIdentity.Manufacturer, "Halvorine Corporation");
    CopyToFixedText(m_AppIdentity.ProductFamily, "Corvantis");
    CopyToFixedText(m_AppIdentity.ProductName, "Corvantis");
}

// Has to run after InitAppIdentity, which would undo the changes. Text that is not a JSON object
// changes nothing, and a version that is missing, negative or not a number leaves the default in
// place.
void CTwainBase::ApplyIdentityOverrides() {
    const std::optional<Json::Value> overrides = ParseJsonString(m_strIdentityJson, JsonErrors::Quiet);
    if (!overrides || !overrides->isObject()) return;

    if ((*overrides)["useApp2"] == Json::Value(true)) {
        m_AppIdentity.SupportedGroups |= DF_APP2;
        LogTrace("change app identity to use APP2");
    }
    if (const Json::Value& major = (*overrides)["protocolMajor"]; major.isUInt()) {
        m_AppIdentity.ProtocolMajor = static_cast<TW_UINT16>(major.asUInt());
        LogTrace("change app protocol major to %d", m_AppIdentity.ProtocolMajor);
    }
    if (const Json::Value& minor = (*overrides)["protocolMinor"]; minor.isUInt()) {
        m_AppIdentity.ProtocolMinor = static_cast<TW_UINT16>(minor.asUInt());
        LogTrace("change app protocol minor to %d", m_AppIdentity.ProtocolMinor);
    }
}

// Makes the call, notes it as current while it runs, and leaves the error state to match the
// outcome: cleared after an ordinary answer, otherwise set from the condition code. The return
// code goes back to the caller as well, since codes such as TWRC_XFERDONE are not errors.
TW_UINT16 CTwainBase::CallDSMEntry(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (!m_pDSMEntry) {
        SetErrorCode(ErrorCode::SequenceError);
        return TWRC_FAILURE;
    }
    // The time is set first, because a non-zero m_dwCurrentDSMOp is what GetCurrentDsmCall takes
    // as the sign of a running call. DAT goes into the low word and MSG into the high one.
    m_tCurrentDSMOpStart = std::time(nullptr);
    m_dwCurrentDSMOp = MAKELONG(dat, msg);
    // Runs on every way out, so the call still counts as current while RecordCondition asks for
    // the status.
    const ScopeExit returned([this] { m_dwCurrentDSMOp = 0; });
    OnDsmCallBegin({dat, msg, m_tCurrentDSMOpStart});

    // Event messages accompany the window messages of the program and would flood the log.
    const bool trace = msg != MSG_PROCESSEVENT || IsEventTraceOn();
    if (trace) LogTrace("CallDSMEntry: DG:%u, DAT:%d,MSG:%d \r\n", dg, dat, msg);
    TW_UINT16 returnCode = m_pDSMEntry(&m_AppIdentity, dest, dg, dat, msg, data);
    if (trace) LogTrace("CallDSMEntry return: %d\r\n", returnCode);

    // Has to come before the test below, which would treat TWRC_CHECKSTATUS as an error and ask
    // for a condition.
    if (returnCode == TWRC_CHECKSTATUS && ToleratesCheckStatus(dat, msg)) returnCode = TWRC_SUCCESS;
    if (IsOrdinaryAnswer(returnCode)) {
        ClearError();
    } else {
        if (trace) LogTrace("CallDSMEntry get status %d\r\n", returnCode);
        RecordCondition(dest, trace);
    }
    return returnCode;
}

// Calls the entry point directly: CallDSMEntry would come back here if the status request failed,
// and would clear the error if it succeeded. A null dest asks for the manager's own status.
void CTwainBase::RecordCondition(TW_IDENTITY* dest, bool trace) {
    TW_STATUS status = {};
    if (!m_pDSMEntry || m_pDSMEntry(&m_AppIdentity, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) {
        return SetErrorCode(ErrorCode::GeneralFailure);
    }
    if (trace) LogTrace("CallDSMEntry get status ConditionCode:%d\r\n", status.ConditionCode);
    // Without its custom bit, a code of 0 names no reason, so both 0 and a bare TWCC_CUSTOMBASE
    // are reported as a general failure.
    const bool hasCondition = (status.ConditionCode & ~TWCC_CUSTOMBASE) != 0;
    SetErrorCode(hasCondition ? TwainCCToErrorCode(status.ConditionCode) : ErrorCode::GeneralFailure);
}

bool CTwainBase::CallManager(TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return CallDSMEntry(nullptr, DG_CONTROL, dat, msg, data) == TWRC_SUCCESS;
}

// True for TWRC_SUCCESS alone. Where TWRC_XFERDONE or TWRC_ENDOFLIST matters, use Source(), which
// hands back the code itself.
bool CTwainBase::CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return CallDSMEntry(&m_SourceIdentity, dg, dat, msg, data) == TWRC_SUCCESS;
}

// The channel keeps a pointer to this object and must not outlive it. Its calls go through
// CallDSMEntry and so change the error state too.
CSourceChannel CTwainBase::Source() {
    return CSourceChannel([this](TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return CallDSMEntry(&m_SourceIdentity, dg, dat, msg, data);
    });
}

std::optional<SDsmCall> CTwainBase::GetCurrentDsmCall() const {
    // Copied once, so that the test and both halves use the same value even if the call ends
    // meanwhile.
    const uint32_t operation = m_dwCurrentDSMOp;
    if (operation == 0) return std::nullopt;
    return SDsmCall{LOWORD(operation), HIWORD(operation), m_tCurrentDSMOpStart};
}

bool CTwainBase::LoadSourceManager() {
    const std::string legacyPath = PathInSystemFolder(::GetWindowsDirectoryW, "TWAIN_32.DLL");
    LogTrace("OpenSourceManager: %s not exist, TwainhWnd:%x\r\n", legacyPath.c_str(), HandleBits(m_hTwainWnd));

    std::string path = GetTwainDsmPath();
    if (!IsExistingFile(path)) {
        if (m_dwDriverType == TwainDriverType::Twain64) {
            LogTrace("OpenSourceManager: LoadLibrary for x64 last error:%lu\r\n", ::GetLastError());
            return Fail(ErrorCode::CannotOpenSourceManager);
        }
        // TWAIN_32.DLL is a 32-bit library, so it can stand in just where no 64-bit driver is
        // asked for.
        path = legacyPath;
    }

    LogTrace("OpenSourceManager: load %s, TwainhWnd:%x, usetwaindsm:%d, %d.%d, last error:%lu\r\n", path.c_str(),
             HandleBits(m_hTwainWnd), m_bUseTwainDSM, m_AppIdentity.ProtocolMajor, m_AppIdentity.ProtocolMinor,
             ::GetLastError());
    m_hDSMModule = LoadWithRetries(path);
    m_pDSMEntry = m_hDSMModule ? GetModuleEntry<DSMENTRYPROC>(m_hDSMModule.get(), "DSM_Entry") : nullptr;
    if (m_pDSMEntry) return true;
    LogTrace("OpenSourceManager: LoadLibrary last error:%lu\r\n", ::GetLastError());
    return Fail(ErrorCode::CannotOpenSourceManager);
}

// If RunElsewhere yields a result, the work has been done there and that result is final;
// otherwise it goes on here. Opening an open manager succeeds without a second MSG_OPENDSM. The
// sources are listed once the manager is open, and the outcome of that does not affect the return
// value.
bool CTwainBase::OpenSourceManager() {
    if (const auto result = RunElsewhere(MemberId::OpenSourceManager)) return *result;
    if (m_bDSMOpened) return Succeed();

    LogTrace("OpenSourceManager, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    m_bDSMOpened = LoadSourceManager() && CallManager(DAT_PARENT, MSG_OPENDSM, &m_hTwainWnd);
    if (m_bDSMOpened) EnumerateSources();
    return m_bDSMOpened;
}

bool CTwainBase::CloseSourceManager() {
    if (const auto result = RunElsewhere(MemberId::CloseSourceManager)) return *result;
    LogTrace("CloseSourceManager, dsopened:%d, dsmopened:%d, wia:%u\r\n", m_bDSOpened, m_bDSMOpened, m_dwSourceFilter);
    // TWAIN wants the source closed before its manager. If either refuses, the library stays
    // loaded and the state is kept.
    if (m_bDSOpened && !CloseSource()) return false;
    if (!m_bDSMOpened) return Succeed();
    if (!CallManager(DAT_PARENT, MSG_CLOSEDSM, &m_hTwainWnd)) return false;

    // Cleared before the library is unloaded, so that no pointer into it remains; later calls then
    // end in SequenceError.
    m_pDSMEntry = nullptr;
    m_hDSMModule.reset();
    ForgetSources();
    return true;
}

void CTwainBase::ResetTwainSession() {
    if (m_hDSMModule) {
        // A driver that would not close may still be running: its manager has to stay in memory.
        if (!CloseSourceManager()) static_cast<void>(m_hDSMModule.release());
    }
    // Taken after the manager is closed, so the lock is not held during calls into the driver.
    // ForgetSources locks m_stateLock again inside this scope, so the mutex has to let the same
    // thread in twice.
    const std::scoped_lock lock(m_stateLock);
    m_ExtImageInfo = {};
    ForgetSources();
}

// Resets our own record of the session and tells neither source nor manager, so any closing has to
// come first.
void CTwainBase::ForgetSources() {
    const std::scoped_lock lock(m_stateLock);
    m_bDSEnabled = m_bDSOpened = m_bDSMOpened = false;
    m_SourceIdentity.Id = 0;
    m_SourceIdentity.ProductName[0] = '\0';
    m_SourceList.clear();
    m_SourceNames.clear();
}
