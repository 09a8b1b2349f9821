/*
 * Counts the connections that each origin holds, under one lock, and ties one count to each
 * connection. Hold moves a connection's slot when its origin changes, and Release gives it back.
 */
#include "host/connection_slots.h"

#include <utility>

bool COriginSlots::TryTake(std::string_view origin) {
    const std::lock_guard lock(m_mutex);
    auto held = m_held.find(origin);
    const size_t own = held == m_held.end() ? 0 : held->second;
    const size_t leftByOthers = m_slots - (m_heldByAll - own);
    // With 12 slots and none taken, an origin gets 3, since a fourth would need 16. The next gets
    // 3 of the 9 left, and a third only 2 of 6.
    if ((own + 1) * kShareOfAll > m_slots || (own + 1) * kShareOfTheRest > leftByOthers) return false;
    if (held == m_held.end()) held = m_held.emplace(origin, 0).first;
    ++held->second;
    ++m_heldByAll;
    return true;
}

void COriginSlots::Give(std::string_view origin) {
    const std::lock_guard lock(m_mutex);
    const auto held = m_held.find(origin);
    if (held == m_held.end()) return;
    --m_heldByAll;
    if (--held->second == 0) m_held.erase(held);
}

bool CConnectionSlot::Hold(std::string_view origin) {
    if (m_origin == origin) return true;
    Release();
    if (!m_slots.TryTake(origin)) return false;
    m_origin = origin;
    return true;
}

void CConnectionSlot::Release() {
    if (m_origin) m_slots.Give(*std::exchange(m_origin, std::nullopt));
}
