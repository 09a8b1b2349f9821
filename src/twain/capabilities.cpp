// Reading and setting one capability through the work area.
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "twain/cap_tables.h"
#include "twain/constant_names.h"
#include "twain/source_channel.h"
#include "twain/twain_base.h"

bool CTwainBase::SetCapability(TW_UINT16 cap) {
    if (!RequireOpenSource()) return false;
    m_Capability.cap = cap;
    return Succeed();
}

bool CTwainBase::SetCapType(TW_UINT16 conType) {
    if (!IsContainerType(conType)) return Fail(ErrorCode::InvalidValue);
    m_Capability.conType = conType;
    return Succeed();
}

bool CTwainBase::SetCapNumItems(uint32_t count) {
    if (count < 1 || count > kMaxCapItems) return Fail(ErrorCode::InvalidValue);
    m_Capability.array.numItems = m_Capability.enumeration.numItems = count;
    return Succeed();
}

uint32_t CTwainBase::GetCapNumItems() {
    ClearError();
    return m_Capability.ItemCount();
}

TW_UINT16 CTwainBase::GetCapItemType() const {
    return FindCapItemType(m_Capability.cap).value_or(m_Capability.valueType);
}

bool CTwainBase::CapGet() {
    return CapGetByMsg(MemberId::CapGet, MSG_GET);
}

bool CTwainBase::CapGetCurrent() {
    return CapGetByMsg(MemberId::CapGetCurrent, MSG_GETCURRENT);
}

bool CTwainBase::CapGetDefault() {
    return CapGetByMsg(MemberId::CapGetDefault, MSG_GETDEFAULT);
}

bool CTwainBase::CapGetHelp() {
    return CapGetByMsg(MemberId::CapGetHelp, MSG_GETHELP);
}

bool CTwainBase::CapGetLabel() {
    return CapGetByMsg(MemberId::CapGetLabel, MSG_GETLABEL);
}

bool CTwainBase::CapGetLabels() {
    return CapGetByMsg(MemberId::CapGetLabels, MSG_GETLABELENUM);
}

bool CTwainBase::CapGetByMsg(MemberId id, TW_UINT16 msg) {
    if (const auto result = RunElsewhere(id)) return *result;
    CCapWorkArea& area = m_Capability;
    LogTrace("CapGetByMsg: %x\r\n", area.cap);
    if (!RequireOpenSource()) return false;

    area.conType = TWON_DONTCARE16;
    area.value = 0;
    area.valueString[0] = '\0';
    area.frame = {};
    area.range = {area.range.itemType};

    const std::optional<CCapContainer> answer = Source().AskCap(area.cap, msg);
    if (!answer) return false;
    if (!*answer && IsContainerType(answer->ConType())) {
        return FailForMemory("CapGetByMsg:" + ConTypeToName(answer->ConType()));
    }
    answer->CopyTo(area);
    return true;
}

std::optional<double> CTwainBase::CapGetCurrentValue(TW_UINT16 cap) {
    if (!SetCapability(cap) || !CapGet()) return std::nullopt;
    const CCapWorkArea& area = m_Capability;
    if (area.conType == TWON_RANGE) return area.range.currentValue;
    if (area.conType != TWON_ENUMERATION) return area.value;
    if (area.enumeration.currentIndex < area.ItemCount()) return area.Items().values[area.enumeration.currentIndex];
    SetErrorCode(ErrorCode::ValueOutOfRange);
    return std::nullopt;
}

bool CTwainBase::CapIfSupported(uint32_t mask) {
    LogTrace("CapIfSupported\r\n");
    if (!RequireOpenSource()) return false;
    m_Capability.conType = TWON_ONEVALUE;
    const uint32_t flags = CapIfSupportedEx() ? ToItemBits(m_Capability.value) : 0;
    return (flags & mask) == mask;
}

bool CTwainBase::CapIfSupportedEx() {
    if (const auto result = RunElsewhere(MemberId::CapIfSupported)) return *result;
    LogTrace("CapIfSupport: %x\r\n", m_Capability.cap);
    const std::optional<CCapContainer> answer = Source().AskCap(m_Capability.cap, MSG_QUERYSUPPORT, TWON_ONEVALUE);
    if (!answer) return false;
    if (!*answer) return FailForMemory("CapIfSupportedEx");
    m_Capability.value = answer->RawValue();
    return true;
}

bool CTwainBase::CapSetRouted() {
    if (const auto result = RunElsewhere(MemberId::CapSet)) return *result;
    LogTrace("CapSet:0x%04X\r\n", m_Capability.cap);
    return RequireOpenSource() && CapSet();
}

bool CTwainBase::CapSet() {
    const CCapWorkArea& area = m_Capability;
    if (!IsContainerType(area.conType)) return Fail(ErrorCode::InvalidValue);
    const CDriverBlock container = BuildCapContainer(area, GetCapItemType());
    if (!container) return FailForMemory("CapSet:" + ConTypeToName(area.conType));

    TW_CAPABILITY capability = {area.cap, area.conType, container.Handle()};
    if (!CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability)) return false;
    if (area.cap == ICAP_XFERMECH && area.conType == TWON_ONEVALUE) {
        m_wXferMech = static_cast<TW_UINT16>(ToItemBits(area.value));
    }
    return true;
}

bool CTwainBase::CapReSet() {
    LogTrace("CapReSet\r\n");
    if (!RequireOpenSource()) return false;
    m_Capability.conType = TWON_DONTCARE16;
    return CapReset();
}

bool CTwainBase::CapReset() {
    if (const auto result = RunElsewhere(MemberId::CapReset)) return *result;
    const std::optional<CCapContainer> answer = Source().AskCap(m_Capability.cap, MSG_RESET);
    if (answer) m_Capability.conType = answer->ConType();
    return answer.has_value();
}
