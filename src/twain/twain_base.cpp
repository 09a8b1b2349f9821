#include "twain/twain_base.h"

#include <vector>

#include "foundation/constants.h"
#include "foundation/error_text.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "service/write_rule.h"
#include "twain/session_log.h"

namespace {

// "a\", and also "a\." or "a\ ", which the system takes for "a\", since it drops the dots and blanks that end a name.
bool NamesFolder(std::string_view path) {
    return GetFileName(path).find_first_not_of(". ") == std::string_view::npos;
}

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

// The system drops the dots and blanks that end a name of the Win32 calls, which the native ones would keep.
std::string_view AsTheSystemNamesIt(std::string_view name) {
    return name.substr(0, name.find_last_not_of(". ") + 1);
}

std::string ParentOf(const std::string& path) {
    std::string parent(GetParentFolder(path));
    if (parent.ends_with(':')) parent += '\\';  // "C:" would be the drive's current folder
    return parent;
}

}  // namespace

CTwainBase::CTwainBase() {
    InitAppIdentity();
}

CTwainBase::~CTwainBase() {
    if (!m_pBroker || !m_pBroker->IsActive()) ResetTwainSession();
    // The broker's thread may still use the session until the broker is gone.
    m_pBroker.reset();
}

void CTwainBase::SetErrorCode(ErrorCode code, int32_t subCode) {
    Log(LogLevel::Verbose, "CTwainBase::SetErrorCode %d-%d", ToInt(code), subCode);
    m_nErrorCode = TwainCCToErrorCode(ToInt(code));
    m_nSubErrorCode = code == ErrorCode::Success ? 0 : subCode;
}

void CTwainBase::SetErrorString(std::string_view text) {
    const std::scoped_lock lock(m_stateLock);
    m_strErrorDetail = text;
}

ErrorCode CTwainBase::GetErrorCode() const {
    return m_nErrorCode;
}

int32_t CTwainBase::GetSubErrorCode() const {
    return m_nSubErrorCode;
}

std::string CTwainBase::GetErrorText() const {
    return GetErrorTextOfCode(GetErrorCode());
}

std::string CTwainBase::GetErrorTextOfCode(ErrorCode code, int32_t subCode) const {
    CErrorText texts;
    texts.SetErrorString(GetErrorDetail());
    return texts.GetText(code, subCode);
}

std::string CTwainBase::GetErrorDetail() const {
    const std::scoped_lock lock(m_stateLock);
    return m_strErrorDetail;
}

bool CTwainBase::Fail(ErrorCode code, int32_t subCode) {
    SetErrorCode(code, subCode);
    return false;
}

bool CTwainBase::Succeed() {
    ClearError();
    return true;
}

bool CTwainBase::FailForMemory(const std::string& function) {
    SetErrorCode(ErrorCode::LowMemory, static_cast<int32_t>(::GetLastError()));
    LogTrace("Not enough memory to perform operation for function: CTwainBase::%s.\r\n", function.c_str());
    return false;
}

void CTwainBase::SetTWAINWindowHandle(HWND window, HINSTANCE instance) {
    LogTrace("SetTWAINWindowHandle, hnewwnd:%x, hprewnd:%x, hIns:%x\r\n", HandleBits(window), HandleBits(m_hTwainWnd),
             HandleBits(instance));
    m_hInstance = instance;
    m_hTwainWnd = window;
}

void CTwainBase::SetLogLevel(int32_t level) {
    if (static_cast<uint32_t>(level) > kMaxSessionLogLevel) return SetErrorCode(ErrorCode::InvalidValue);
    SetSessionLogLevel(level);
}

bool CTwainBase::SetImageCaptureDriverType(TwainDriverType type, uint32_t sourceFilter) {
    if (!m_bAllowDriverTypeChange) return Fail(ErrorCode::DriverTypeFixed);
    if (type != TwainDriverType::Twain && type != TwainDriverType::Twain64) return Fail(ErrorCode::InvalidValue);
    if (type != m_dwDriverType || sourceFilter != m_dwSourceFilter) {
        // The sources are listed when the manager opens, so it has to open anew.
        m_dwSourceFilter = sourceFilter;
        CloseSourceManager();
        m_dwDriverType = type;
    }
    return Succeed();
}

void CTwainBase::SetSessionTimeout(SessionTimeout which, uint32_t milliseconds) {
    const std::scoped_lock lock(m_stateLock);
    m_dwOperationTimeouts[ToInt(which)] = milliseconds;
}

uint32_t CTwainBase::GetSessionTimeout(SessionTimeout which) const {
    const std::scoped_lock lock(m_stateLock);
    return m_dwOperationTimeouts[ToInt(which)];
}

void CTwainBase::SetDeviceJson(std::string json) {
    const std::scoped_lock lock(m_stateLock);
    m_strDeviceJson = std::move(json);
}

std::string CTwainBase::GetDeviceJson() const {
    const std::scoped_lock lock(m_stateLock);
    return m_strDeviceJson;
}

void CTwainBase::SetAcquireOptionsJson(std::string json) {
    const std::scoped_lock lock(m_stateLock);
    m_strDeviceJson2 = std::move(json);
}

void CTwainBase::SetIdentityJson(std::string json) {
    const std::scoped_lock lock(m_stateLock);
    m_strIdentityJson = std::move(json);
}

bool CTwainBase::CheckSaveFolder(const std::string& path) {
    return m_bAutoCreateFolder || ParentFolderExists(path) || Fail(ErrorCode::CannotFindPath);
}

std::optional<std::string> CTwainBase::AdmitWritePath(std::string_view path) {
    std::string canonical = GetCanonicalPath(path);
    ErrorCode refusal = CheckWritePath(canonical);
    // A path that ends in a separator names a folder, whose name the canonical form no longer tells from a file's.
    if (refusal == ErrorCode::Success && NamesFolder(path) && !IsExistingFolder(canonical)) {
        refusal = ErrorCode::CannotFindPath;
    }
    // The modules write into a file that is there by its name, as an append does.
    if (refusal == ErrorCode::Success) refusal = CheckExistingFileAsOpened(canonical, FileUse::Write);
    if (refusal == ErrorCode::Success) return canonical;
    RefusePath(refusal, FileUse::Write);
    return std::nullopt;
}

bool CTwainBase::AdmitRemovePath(std::string_view path) {
    const ErrorCode refusal = CheckRemovePath(GetCanonicalPath(path));
    return refusal == ErrorCode::Success || RefusePath(refusal, FileUse::Remove);
}

bool CTwainBase::RefusePath(ErrorCode refusal, FileUse use) {
    using namespace ErrorMessageConstants;
    const bool hasOwnWords = refusal == ErrorCode::SystemFolderForbidden && use != FileUse::Write;
    SetErrorString(!hasOwnWords ? "" : use == FileUse::Read ? kReadingHomeForbidden : kDeletingSystemFolderForbidden);
    return Fail(refusal);
}

UniqueHandle CTwainBase::OpenAdmittedFile(const std::string& path, FileUse use, DWORD access, DWORD flags) {
    SJudgedFile judged = OpenJudgedFile(path, use, access, flags);
    if (judged.refusal != ErrorCode::Success)
        RefusePath(judged.refusal, use);
    else if (!judged.handle)
        Fail(LastSystemErrorCode());
    return std::move(judged.handle);
}

UniqueHandle CTwainBase::OpenFolderToWriteIn(const std::string& path) {
    std::string existing = ParentOf(path);
    std::vector<std::string> missing;
    while (!existing.empty() && !IsExistingFolder(existing) && !IsRootPath(existing)) {
        missing.emplace_back(GetFileName(existing));
        existing = ParentOf(existing);
    }
    UniqueHandle folder = OpenAdmittedFile(existing, FileUse::Write, kFolderAccess, FILE_FLAG_BACKUP_SEMANTICS);
    for (auto name = missing.rbegin(); folder && name != missing.rend(); ++name) {
        UniqueHandle inner =
            OpenFolderInFolder(folder.get(), AsTheSystemNamesIt(*name), kFolderAccess, FolderOpening::OpenOrMake);
        if (!inner) {
            Fail(LastSystemErrorCode());
            return {};
        }
        // One that was there by then may be a link.
        if (const ErrorCode refusal = CheckOpenedFile(inner.get(), FileUse::Write); refusal != ErrorCode::Success) {
            Fail(refusal);
            return {};
        }
        folder = std::move(inner);
    }
    return folder;
}

int32_t CTwainBase::OnBitmapAcquired(SNewImage) {
    return -1;
}

void CTwainBase::OnPostTransferAsync() {
    LogTrace("OnPostTransferAsync\r\n");
}
