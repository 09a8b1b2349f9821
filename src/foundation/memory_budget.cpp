#include "foundation/memory_budget.h"

#include <utility>

CMemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

CMemoryBudget::Reservation& CMemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        Release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

CMemoryBudget::Reservation::~Reservation() {
    Release();
}

void CMemoryBudget::Reservation::Release() {
    if (CMemoryBudget* const budget = std::exchange(m_budget, nullptr)) budget->Release(std::exchange(m_bytes, 0));
}

auto CMemoryBudget::Reserve(uint64_t bytes, std::chrono::milliseconds patience) -> std::optional<Reservation> {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(m_lock);
    const uint64_t ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    const auto isServed = [&] { return m_waiting.front() == ticket && Fits(bytes); };
    const bool served = m_changed.wait_until(lock, deadline, isServed);
    std::erase(m_waiting, ticket);
    if (served) m_reserved += bytes;
    lock.unlock();
    // The next in line may fit too, or may have waited only behind this one.
    m_changed.notify_all();
    if (!served) return std::nullopt;
    return Reservation(*this, bytes);
}

uint64_t CMemoryBudget::Reserved() const {
    const std::scoped_lock lock(m_lock);
    return m_reserved;
}

size_t CMemoryBudget::Waiting() const {
    const std::scoped_lock lock(m_lock);
    return m_waiting.size();
}

void CMemoryBudget::Release(uint64_t bytes) {
    {
        const std::scoped_lock lock(m_lock);
        m_reserved -= bytes;
    }
    m_changed.notify_all();
}
