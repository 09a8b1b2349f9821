#include "worker/server/page_handover.h"

namespace {

// Only the system's: a page is handed over from inside a module's callback, where no other request of the worker's
// own messages may start.
constexpr UINT kLastSystemMessage = WM_USER - 1;

}  // namespace

bool CPageHandover::SendPage(TaskPackageHeader header, ByteView page) {
    return SendInSection(header, page) || m_link.SendBack(m_task, header, page);
}

std::optional<GlobalBlock> CPageHandover::SendBack(TaskPackageHeader header, ByteView payload) {
    if (NeedsAcknowledgement(header.event)) Settle();
    return m_link.SendBack(m_task, header, payload);
}

bool CPageHandover::SendInSection(TaskPackageHeader header, ByteView page) {
    if (page.size() <= kPageSectionThreshold) return false;
    // Its page was acknowledged before the one after it went.
    std::optional<PageSection>& section = m_sections[m_next];
    if (!Fits(section, page.size())) {
        // Acknowledgements come in the order of what they answer, so asking waits for the page before. Every turn that
        // is too small is asked for then, so that the next page is written while this one is copied out.
        Settle();
        for (uint32_t turn = 0; turn < kPageSectionTurns; ++turn) {
            if (Fits(m_sections[turn], page.size())) continue;
            m_sections[turn].reset();
            m_sections[turn] = Ask(header, turn, page.size());
        }
    }
    if (!section || !section->Hold(page)) return false;
    Settle();
    header.event = PacketEvent::ImageSection;
    m_awaited = m_link.Post(m_task, header, BytesOf(PageSectionRecord{.turn = m_next, .size = section->Size()}));
    m_next = (m_next + 1) % kPageSectionTurns;
    return m_awaited;
}

void CPageHandover::Settle() {
    if (std::exchange(m_awaited, false)) m_link.AwaitAcknowledgement(m_task, kLastSystemMessage);
}

bool CPageHandover::Fits(const std::optional<PageSection>& section, size_t size) {
    return section && section->Capacity() >= size;
}

std::optional<PageSection> CPageHandover::Ask(TaskPackageHeader header, uint32_t turn, size_t size) {
    header.event = PacketEvent::SectionWanted;
    if (!m_link.Post(m_task, header, BytesOf(PageSectionWish{.turn = turn, .size = size}))) return std::nullopt;
    const std::optional<GlobalBlock> grant = m_link.AwaitAcknowledgement(m_task, kLastSystemMessage);
    return grant ? PageSection::Adopt(grant->bytes(), size) : std::nullopt;
}
