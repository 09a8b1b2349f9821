#include "foundation/memory_budget.h"

#include <algorithm>
#include <utility>

CMemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_owner(std::move(other.m_owner)) {}

CMemoryBudget::Reservation& CMemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        Release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_owner = std::move(other.m_owner);
    }
    return *this;
}

CMemoryBudget::Reservation::~Reservation() {
    Release();
}

void CMemoryBudget::Reservation::Release() {
    if (CMemoryBudget* const budget = std::exchange(m_budget, nullptr)) {
        budget->Release(std::exchange(m_bytes, 0), m_owner);
    }
}

auto CMemoryBudget::Reserve(uint64_t bytes, std::chrono::milliseconds patience, const std::string& owner)
    -> std::optional<Reservation> {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(m_lock);
    const uint64_t ticket = m_nextTicket++;
    m_waiting.push_back({ticket, bytes, &owner});
    const bool served = m_changed.wait_until(lock, deadline, [&] { return IsServed(ticket); });
    std::erase_if(m_waiting, [&](const SWaiter& waiter) { return waiter.ticket == ticket; });
    if (served) {
        m_reserved += bytes;
        if (bytes) m_held[owner] += bytes;
    }
    lock.unlock();
    // The next in line may fit too, or may have waited only behind this one.
    m_changed.notify_all();
    if (!served) return std::nullopt;
    return Reservation(*this, bytes, owner);
}

bool CMemoryBudget::IsWithinShare(const SWaiter& waiter) const {
    if (m_reserved == 0) return true;
    const auto held = m_held.find(*waiter.owner);
    const uint64_t own = held == m_held.end() ? 0 : held->second;
    const uint64_t share = (m_capacity - std::min(m_capacity, m_reserved - own)) / 2;
    return own <= share && waiter.bytes <= share - own;
}

// In the order of arrival, past those that are beyond their share.
bool CMemoryBudget::IsServed(uint64_t ticket) const {
    for (const SWaiter& waiter : m_waiting) {
        if (waiter.ticket == ticket) return IsWithinShare(waiter) && Fits(waiter.bytes);
        if (IsWithinShare(waiter)) return false;
    }
    return false;
}

uint64_t CMemoryBudget::Reserved() const {
    const std::scoped_lock lock(m_lock);
    return m_reserved;
}

size_t CMemoryBudget::Waiting() const {
    const std::scoped_lock lock(m_lock);
    return m_waiting.size();
}

void CMemoryBudget::Release(uint64_t bytes, const std::string& owner) {
    {
        const std::scoped_lock lock(m_lock);
        m_reserved -= bytes;
        if (const auto held = m_held.find(owner); held != m_held.end() && (held->second -= bytes) == 0) {
            m_held.erase(held);
        }
    }
    m_changed.notify_all();
}
