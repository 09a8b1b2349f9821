// The driver's own settings, as an opaque block, and the area that it scans.
#include <algorithm>

#include "twain/source_channel.h"
#include "twain/twain_base.h"

std::optional<std::vector<uint8_t>> CTwainBase::TakeCustomDSData() {
    if (!GetCustomDSData()) return std::nullopt;
    const std::scoped_lock lock(m_stateLock);
    return std::exchange(m_CustomDSData, {});
}

bool CTwainBase::GetCustomDSData() {
    if (!EnsureSourceOpenOutsideWorker()) return false;
    if (const auto result = RunElsewhere(MemberId::GetCustomDSData)) return *result;

    m_CustomDSData.clear();
    const auto answer = Source().Get<TW_CUSTOMDSDATA>(DG_CONTROL, DAT_CUSTOMDSDATA);
    if (!answer) return false;
    const CDriverBlock block(answer->hData);
    if (!block || answer->InfoLength > block.Bytes().size()) return Fail(ErrorCode::GeneralFailure);
    m_CustomDSData.assign(block.Bytes().begin(), block.Bytes().begin() + answer->InfoLength);
    return true;
}

bool CTwainBase::SetCustomDSData(ByteView data) {
    const auto keep = [this](ByteView bytes) {
        const std::scoped_lock lock(m_stateLock);
        m_CustomDSData = {bytes.begin(), bytes.end()};
    };
    keep(data);
    const bool set = SetCustomDSDataEx();
    keep({});
    return set;
}

bool CTwainBase::SetCustomDSDataEx() {
    if (!EnsureSourceOpenOutsideWorker()) return false;
    if (const auto result = RunElsewhere(MemberId::SetCustomDSData)) return *result;

    const CDriverBlock block = CDriverBlock::Allocate(m_CustomDSData.size());
    if (!block) return FailForMemory("SetCustomDSDataEx");
    std::ranges::copy(m_CustomDSData, block.Bytes().begin());
    TW_CUSTOMDSDATA data = {static_cast<TW_UINT32>(m_CustomDSData.size()), block.Handle()};
    return CallSource(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data);
}

bool CTwainBase::SetImageLayout(const SFrame& frame) {
    m_RequestedFrame = frame;
    return SetImageLayoutInner();
}

bool CTwainBase::SetImageLayoutInner() {
    if (!EnsureSourceOpenOutsideWorker()) return false;
    if (const auto result = RunElsewhere(MemberId::SetImageLayout)) return *result;

    m_SentFrame = m_RequestedFrame;
    TW_IMAGELAYOUT layout = {ToTwainFrame(m_SentFrame), TWON_DONTCARE32, TWON_DONTCARE32, TWON_DONTCARE32};
    return CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
}

bool CTwainBase::ResetImageLayout() {
    if (!EnsureSourceOpenOutsideWorker()) return false;
    if (const auto result = RunElsewhere(MemberId::ResetImageLayout)) return *result;

    m_SentFrame = {};
    TW_IMAGELAYOUT layout = {};
    return CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout);
}
