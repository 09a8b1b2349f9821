// Listing, selecting, opening and closing sources.
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "service/settings.h"
#include "twain/twain_base.h"

namespace {

// In the configuration, where other sources are stored under their driver type.
constexpr uint32_t kLatestSourceTypeWia = 2;

}  // namespace

bool IsWiaSourceName(std::string_view productName) {
    return StartsWith(productName, "WIA-", Case::Insensitive);
}

bool CTwainBase::EnsureManagerOpen() {
    return m_bDSMOpened || OpenSourceManager();
}

bool CTwainBase::EnsureSourceOpen() {
    return CheckSourceNotLost() && (m_bDSOpened || OpenSource());
}

// The worker is never asked for more than it was sent: the service has opened the source by a request of its own.
bool CTwainBase::EnsureSourceOpenOutsideWorker() {
    return IsWorkerProcess() || EnsureSourceOpen();
}

bool CTwainBase::RequireOpenSource() {
    return CheckSourceNotLost() && (m_bDSOpened || Fail(ErrorCode::SequenceError));
}

// The flags that the dead process reported stay until the next one starts: the lost mark is what says that they are
// stale, so that this may run on the thread that noticed the death while another serves a request.
void CTwainBase::LoseSource() {
    const std::scoped_lock lock(m_stateLock);
    if (!m_bDSOpened || m_bDSLost.exchange(true)) return;
    LogDebug("the source went with the process that had it open");
    ++m_dwLostSources;
}

bool CTwainBase::CheckSourceNotLost() {
    return !m_bDSLost || m_bChoosingAfresh || Fail(ErrorCode::Timeout);
}

// The mark is cleared and put back under the lock that LoseSource takes, as a death noticed on another thread sets it.
bool CTwainBase::StartAfresh(const std::function<bool()>& choose) {
    std::unique_lock lock(m_stateLock);
    const bool wasLost = m_bDSLost.exchange(false);
    const bool outermost = !m_bChoosingAfresh.exchange(true);
    lock.unlock();
    const bool chosen = choose();
    lock.lock();
    if (outermost) m_bChoosingAfresh = false;
    if (chosen) {
        m_bDSLost = false;
    } else if (wasLost) {
        m_bDSLost = true;
    }
    return chosen;
}

// A source that was lost is not chosen again behind the page's back.
bool CTwainBase::MakeSureSourceNotEmpty() {
    LogTrace("MakeSureSourceNotEmpty, dsopened:%d, dsmopened:%d, dirvertype:%u\r\n", m_bDSOpened, m_bDSMOpened,
             ToInt(m_dwDriverType));
    return CheckSourceNotLost() && (m_bDSOpened || SelectSourceBeforeOpen());
}

bool CTwainBase::IsListable(const TW_IDENTITY& source) const {
    const std::string_view name = FixedText(source.ProductName);
    if (source.Id == 0 || name.empty()) return false;
    if (m_dwDriverType != TwainDriverType::Twain) return true;
    return !(m_dwSourceFilter & (IsWiaSourceName(name) ? SourceFilter::kHideWia : SourceFilter::kHideNonWia));
}

void CTwainBase::EnumerateSources() {
    std::vector<TW_IDENTITY> sources;
    const auto fetch = [&](TW_UINT16 msg, const char* step) {
        LogTrace("%s\r\n", step);
        TW_IDENTITY source = {};
        const TW_UINT16 returnCode = CallDSMEntry(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &source);
        if (returnCode != TWRC_SUCCESS) return returnCode;
        LogTrace("%s \"%.34s\" (%d %d \"%.34s\") (%d %d) %u %u\r\n", step, source.ProductName, source.Version.MajorNum,
                 source.Version.MinorNum, source.Version.Info, source.ProtocolMajor, source.ProtocolMinor,
                 m_dwSourceFilter, m_dwWiaListRequest);
        if (IsListable(source)) sources.push_back(source);
        return returnCode;
    };

    // A first driver that is broken need not hide the others, so its failure does not end the list.
    fetch(MSG_GETFIRST, "GetFirstSourceIdentity");
    TW_UINT16 last = TWRC_SUCCESS;
    while (last == TWRC_SUCCESS && sources.size() < kMaxSources) {
        last = fetch(MSG_GETNEXT, "GetNextSourceIdentity");
    }
    {
        const std::scoped_lock lock(m_stateLock);
        m_SourceList = std::move(sources);
    }

    GetDefaultSourceName();
    if (last == TWRC_SUCCESS || last == TWRC_ENDOFLIST) ClearError();
}

bool CTwainBase::GetDefaultSourceName() {
    if (const auto result = RunElsewhere(MemberId::DefaultSourceName)) return *result;
    LogTrace("GetDefaultSourceName, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    m_DefaultSourceIdentity = {};
    if (!EnsureManagerOpen()) return false;
    LogTrace("GetDefaultSourceIdentity, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    return CallManager(DAT_IDENTITY, MSG_GETDEFAULT, &m_DefaultSourceIdentity);
}

bool CTwainBase::GetDataSourceCountEx() {
    if (const auto result = RunElsewhere(MemberId::SourceCount)) return *result;
    LogTrace("GetDataSourceCountEx, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    return EnsureManagerOpen();
}

bool CTwainBase::GetDataSourceName() {
    if (const auto result = RunElsewhere(MemberId::GetSourceNameItems)) return *result;
    LogTrace("GetDataSourceName, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    return EnsureManagerOpen();
}

uint16_t CTwainBase::GetSourceCount() {
    if (!EnsureManagerOpen()) return 0;
    const std::scoped_lock lock(m_stateLock);
    return static_cast<uint16_t>(m_SourceList.size());
}

std::optional<SListedSource> CTwainBase::GetSourceIdentityByIndex(int32_t index) {
    if (!EnsureManagerOpen()) return std::nullopt;
    const std::scoped_lock lock(m_stateLock);
    const auto position = static_cast<size_t>(index);
    if (position >= m_SourceList.size()) return std::nullopt;
    return SListedSource{m_SourceList[position], position < m_SourceNames.size() ? m_SourceNames[position] : ""};
}

TW_IDENTITY CTwainBase::GetSourceIdentity() const {
    const std::scoped_lock lock(m_stateLock);
    return m_SourceIdentity;
}

TW_IDENTITY CTwainBase::GetDefaultSourceIdentity() const {
    const std::scoped_lock lock(m_stateLock);
    return m_DefaultSourceIdentity;
}

bool CTwainBase::SelectSource() {
    if (const auto result = RunElsewhere(MemberId::SelectSource)) return RememberSelection(*result);
    LogTrace("SelectSource, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    if (m_bDSOpened && !CloseSource()) return false;

    TW_IDENTITY chosen = {};
    if (!EnsureManagerOpen() || !CallManager(DAT_IDENTITY, MSG_USERSELECT, &chosen)) return false;
    m_SourceIdentity = chosen;
    return true;
}

bool CTwainBase::SelectSourceByIndex(int32_t index) {
    LogTrace("SelectSourceByIndex, dsopened:%d, dsmopened:%d\r\n", m_bDSOpened, m_bDSMOpened);
    ClearError();
    const int32_t previous = std::exchange(m_nSelectedSourceIndex, index);
    if (SelectSourceByIndexEx()) return true;
    m_nSelectedSourceIndex = previous;
    return false;
}

bool CTwainBase::SelectSourceByIndexEx() {
    if (const auto result = RunElsewhere(MemberId::SelectSourceByIndex)) return RememberSelection(*result);
    LogTrace("SelectSourceByIndexEx, dsopened:%d, dsmopened:%d, wia:%u\r\n", m_bDSOpened, m_bDSMOpened,
             m_dwSourceFilter);
    if (!EnsureManagerOpen() || (m_bDSOpened && !CloseSource())) return false;

    const auto position = static_cast<size_t>(m_nSelectedSourceIndex);
    if (position >= m_SourceList.size()) return Fail(ErrorCode::InvalidIndex);
    m_SourceIdentity = m_SourceList[position];
    return Succeed();
}

// The configuration is the service's, so only a selection that came back from another process is stored. The name has
// the form that it has in the device lists, where it is looked for again.
bool CTwainBase::RememberSelection(bool selected) {
    const TW_IDENTITY source = GetSourceIdentity();
    const std::string_view name = FixedText(source.ProductName);
    if (selected && !name.empty()) {
        SaveLatestSource(IsWiaSourceName(name) ? kLatestSourceTypeWia : ToInt(m_dwDriverType),
                         Base64EncodeString(AnsiToUtf8String(name)));
    }
    return selected;
}

SLatestSourceName CTwainBase::GetLatestSourceName() {
    ClearError();
    const SLatestSource latest = LoadLatestSource().value_or(SLatestSource());
    return {Base64DecodeToString(latest.name), latest.type};
}

bool CTwainBase::OpenSource() {
    if (!MakeSureSourceNotEmpty()) return false;
    if (const auto result = RunElsewhere(MemberId::OpenSource)) return *result;
    LogTrace("OpenSource, dsopened:%d, dsmopened:%d, transfermode:%d, wia:%u, %d.%d\r\n", m_bDSOpened, m_bDSMOpened,
             m_wXferMech, m_dwSourceFilter, m_AppIdentity.ProtocolMajor, m_AppIdentity.ProtocolMinor);
    if (!EnsureManagerOpen()) return false;
    if (m_bDSOpened) return Succeed();
    if (m_SourceList.empty()) return Fail(ErrorCode::SourceNotFound);
    if (!CallManager(DAT_IDENTITY, MSG_OPENDS, &m_SourceIdentity)) return false;

    m_bDSOpened = true;
    SetTransferModeInner();
    return Succeed();
}

bool CTwainBase::CloseSource() {
    if (const auto result = RunElsewhere(MemberId::CloseSource)) return *result;
    LogTrace("CloseSource, dsopened:%d, dsmopened:%d, wia:%u\r\n", m_bDSOpened, m_bDSMOpened, m_dwSourceFilter);
    UnhookMessage();
    if (!m_bDSOpened) return Succeed();
    if (m_bDSEnabled && !DisableSource()) return false;

    // Some drivers answer with the cancel of their last scan, and close all the same.
    const TW_UINT16 returnCode = CallDSMEntry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_SourceIdentity);
    if (returnCode != TWRC_SUCCESS && returnCode != TWRC_CANCEL) return false;
    m_bDSOpened = false;
    m_wXferMech = TWSX_NATIVE;
    m_SourceIdentity = {};
    return Succeed();
}
