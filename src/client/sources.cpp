// What the operations add to the TWAIN session's own.
#include "client/browser_add_on_base.h"
#include "client/message_hook.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "twain/session_log.h"

namespace {

// The identity holds its name as ANSI in an array of fixed size, while callers expect UTF-8.
std::string NameOf(const TW_IDENTITY& source) {
    return AnsiToUtf8String(FixedText(source.ProductName));
}

}  // namespace

bool CBrowserAddOnBase::OpenSourceManager() {
    ClearError();
    return CTwainBase::OpenSourceManager();
}

bool CBrowserAddOnBase::OpenSource() {
    ClearError();
    return CTwainBase::OpenSource();
}

bool CBrowserAddOnBase::CloseSource() {
    ClearError();
    return CTwainBase::CloseSource();
}

// A failed start also closes the source. CloseSource begins by clearing the error, so KeepingError
// is what lets the caller still read why enabling failed.
bool CBrowserAddOnBase::EnableSource() {
    ClearError();
    if (CTwainBase::EnableSource()) return true;
    // A source that is busy belongs to another command, whose scan a close would cancel.
    if (GetErrorCode() != ErrorCode::Busy) KeepingError([this] { CloseSource(); });
    return false;
}

bool CBrowserAddOnBase::SelectSource() {
    ClearError();
    if (!CTwainBase::SelectSource()) return false;
    // Reached only after a successful selection, so a failed one leaves the current device as it
    // was.
    MakeSelectedSourceCurrentDevice();
    return true;
}

// Describes the driver type and source identity as they are at the moment of the call, so it must
// follow the selection and not precede it.
void CBrowserAddOnBase::MakeSelectedSourceCurrentDevice() {
    SetDeviceJson(TwainIdentityToJson(GetDeviceTypeOfDriver(ToInt(GetDriverType())), GetSourceIdentity()));
}

std::optional<uint16_t> CBrowserAddOnBase::GetSourceCount() {
    ClearError();
    const uint16_t count = CTwainBase::GetSourceCount();
    // The base call returns a bare number, so only the error tells a system with 0 sources from a
    // listing that failed. That is why the error is cleared first.
    if (GetErrorCode() != ErrorCode::Success) return std::nullopt;
    return count;
}

std::string CBrowserAddOnBase::GetCurrentSourceName() {
    ClearError();
    return NameOf(GetSourceIdentity());
}

// To a page, having no default source is no error.
std::string CBrowserAddOnBase::GetDefaultSourceName() {
    // The result is dropped, as the name is taken from the default identity below. The error is
    // cleared after this call, not before it, so that a failed lookup leaves none.
    CTwainBase::GetDefaultSourceName();
    ClearError();
    return NameOf(GetDefaultSourceIdentity());
}

uint32_t CBrowserAddOnBase::GetDeviceType() {
    ClearError();
    return ToInt(DetectDeviceType());
}

bool CBrowserAddOnBase::GetIfShowUI() {
    ClearError();
    return m_bShowUI;
}

void CBrowserAddOnBase::SetIfShowUI(bool show) {
    ClearError();
    m_bShowUI = show;
}

// Switches the driver type and reopens the manager, unless nothing would change. The client option
// is stored in either case, even when the method returns early.
bool CBrowserAddOnBase::SetImageCaptureDriverType(TwainDriverType type, const SDriverSwitch& options) {
    if (options.clientOption) m_dwClientOption = *options.clientOption;
    // Only the first type filters its sources.
    const bool sameFilter = type != TwainDriverType::Twain || options.sourceFilter == GetSourceFilter();
    // Twain to Twain with another source filter goes on to the switch; any other type to itself
    // stops here, whatever filter the options name, unless force is set.
    if (type == GetDriverType() && sameFilter && !options.force) return Succeed();
    return CTwainBase::SetImageCaptureDriverType(type, options.sourceFilter) && CTwainBase::OpenSourceManager();
}

// The result of the switch is dropped, so a caller learns of a failure from the error alone.
void CBrowserAddOnBase::ChangeImageCaptureDriverType(uint32_t type) {
    SetImageCaptureDriverType(static_cast<TwainDriverType>(type));
}

// ---- The driver's own settings ----

// The settings are bytes that a page can set, and are written as they are.
bool CBrowserAddOnBase::GetCustomDSData(const std::string& path) {
    ClearError();
    // The path is settled before the driver is asked, so a refused one costs no request. The file
    // is written to the admitted path, which need not be the text passed in.
    const std::optional<std::string> target = AdmitWritePath(path);
    if (!target) return false;
    const auto data = TakeCustomDSData();
    return data && SaveDataToFile(*target, *data);
}

std::optional<std::string> CBrowserAddOnBase::GetCustomDSDataEx() {
    ClearError();
    const auto data = TakeCustomDSData();
    if (!data) return std::nullopt;
    return Base64Encode(*data);
}

bool CBrowserAddOnBase::SetCustomDSDataFromFile(const std::string& path) {
    if (path.empty()) return Fail(ErrorCode::CannotFindFile);
    const GlobalBlock data = ReadFileData(path);
    return data && CTwainBase::SetCustomDSData(data);
}

bool CBrowserAddOnBase::SetCustomDSDataEx(std::string_view base64) {
    ClearError();
    // The decoded string is a temporary that lives until this statement ends, so a view of it is
    // valid during the call and not after.
    return CTwainBase::SetCustomDSData(AsBytes(Base64DecodeToString(base64)));
}

// ---- Window messages ----

bool CBrowserAddOnBase::PreTranslateMessage(MSG& message) {
    // Both codes are taken before the translation, which may replace them. A new failure stays in
    // place; only a reset to Success is undone.
    const ErrorCode code = GetErrorCode();
    const int32_t subCode = GetSubErrorCode();
    const bool consumed = TranslateDSMMessage(message);
    // A message that happens to pass must not wipe out the error of the last operation.
    if (code != ErrorCode::Success && GetErrorCode() == ErrorCode::Success) SetErrorCode(code, subCode);
    return consumed;
}

void CBrowserAddOnBase::EnableMessageHook(bool enable) {
    m_hookEnabled = enable;
    // Turning the hook off releases it at once, whereas turning it on installs nothing until the
    // next HookMessage. The qualified name bypasses any override.
    if (!enable) CBrowserAddOnBase::UnhookMessage();
}

// Must run on the thread whose messages are wanted, since the hook belongs to the calling thread.
// While a hook is held, a further call does nothing, so the listener is not added twice.
void CBrowserAddOnBase::HookMessage() {
    if (!m_hookEnabled || m_hook) return;
    m_hook = MessageHook::OfThisThread();
    LogTrace("HookMessage, hook:%x, last error:%d\r\n", HandleBits(m_hook ? m_hook->Handle() : nullptr),
             static_cast<int>(::GetLastError()));
    if (!m_hook) return;

    // The listener captures this object, so UnhookMessage must run before the object goes. A
    // consumed message is swallowed only while the source's UI is to be shown; otherwise it is
    // still dispatched.
    const auto offer = [this](MSG& message, bool& swallow) {
        if (PreTranslateMessage(message) && m_bShowUI) swallow = true;
    };
    m_hook->onMessage += {this, offer};
}

void CBrowserAddOnBase::UnhookMessage() {
    if (!m_hook) return;
    // The member is empty before the listener is removed. If this was the last reference, the hook
    // is uninstalled as the statement ends, before the last error is read for the log.
    std::exchange(m_hook, nullptr)->onMessage.Remove(this);
    LogTrace("UnhookMessage, last error:%d\r\n", static_cast<int>(::GetLastError()));
}
