#include "client/browser_add_on_base.h"

#include <algorithm>

#include "foundation/base64.h"
#include "foundation/product.h"
#include "foundation/string_utils.h"
#include "worker/link/broker.h"

namespace {

constexpr uint32_t kMebibytesWithLocalCache = 800;
constexpr uint32_t kMebibytesWithoutLocalCache = 2048;

}  // namespace

CBrowserAddOnBase::CBrowserAddOnBase(HMODULE module) {
    m_hInstance = module;
    SetBroker(std::make_unique<CBroker>(*this));
    CopyToFixedText(m_AppIdentity.Version.Info, kFileVersionText);
}

CBrowserAddOnBase::~CBrowserAddOnBase() {
    ClearBackgroundTasks();
    EnableMessageHook(false);
}

void CBrowserAddOnBase::SetTWAINWindowHandle(HWND window, HINSTANCE instance) {
    SetMainWindow(window);
    CTwainBase::SetTWAINWindowHandle(window, instance);
}

int32_t CBrowserAddOnBase::GetOperationTimeout(MemberId operation) const {
    const std::lock_guard lock(m_lock);
    const auto found = m_operationTimeouts.find(operation);
    return found == m_operationTimeouts.end() ? -1 : static_cast<int32_t>(found->second);
}

void CBrowserAddOnBase::SetOperationTimeout(MemberId operation, uint32_t milliseconds) {
    ClearError();
    const std::lock_guard lock(m_lock);
    m_operationTimeouts[operation] = milliseconds;
}

bool CBrowserAddOnBase::GetIfAllowLocalCache() {
    ClearError();
    return GetMemoryLimitMode() != MemoryLimitMode::Refuse;
}

void CBrowserAddOnBase::SetIfAllowLocalCache(bool allow) {
    ClearError();
    SetMemoryLimitMode(allow ? MemoryLimitMode::CacheFiles : MemoryLimitMode::Refuse);
    SetBufferMemoryLimit(allow ? kMebibytesWithLocalCache : kMebibytesWithoutLocalCache);
}

uint32_t CBrowserAddOnBase::GetAutoCropMethod() {
    ClearError();
    return m_dwAutoCropMethod;
}

bool CBrowserAddOnBase::SetAutoCropMethod(uint32_t method) {
    if (method > ToInt(AutoCropMethod::ToContent)) return Fail(ErrorCode::ValueOutOfRange);
    m_dwAutoCropMethod = method;
    return Succeed();
}

COLORREF CBrowserAddOnBase::GetBackgroundFillColor() {
    ClearError();
    return m_backgroundFillColor;
}

void CBrowserAddOnBase::SetBackgroundFillColor(COLORREF color) {
    ClearError();
    m_backgroundFillColor = color;
}

bool CBrowserAddOnBase::SetTiffCustomTag(uint32_t tag, std::string_view text, bool isBase64) {
    const std::string value = isBase64 ? Base64DecodeToString(text) : std::string(FixedText(text)) + '\0';
    bool stored = false;
    ChangeSettings([&](SOperatorSettings& settings) {
        const auto slot = std::ranges::find_if(settings.tiffTags,
                                               [tag](const auto& held) { return held.tag == 0 || held.tag == tag; });
        stored = slot != settings.tiffTags.end();
        if (stored) *slot = {tag, {value.begin(), value.end()}};
    });
    return stored ? Succeed() : Fail(ErrorCode::ValueOutOfRange);
}

void CBrowserAddOnBase::ClearTiffCustomTag() {
    ClearError();
    ChangeSettings([](SOperatorSettings& settings) { settings.tiffTags = {}; });
}

void CBrowserAddOnBase::OnInternetTransferDone(ErrorCode code) {
    OnAfterOperate(std::nullopt, code);
}
