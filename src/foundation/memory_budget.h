// Memory that the requests in progress share. Each reserves what it is about to hold before it makes it, and gives
// it back by dropping its reservation. A reservation that does not fit waits, in the order of arrival, until those
// before it are served and enough has been given back, or until its patience runs out; the budget is told of every
// release, so a waiter wakes when room is made and not on a clock. One that finds nothing reserved is granted whatever
// its size: what a single request may hold is bounded where it allocates, and the budget only keeps requests from
// adding up. Any thread may call; the budget must outlive its reservations.
//
// Each reservation is made for an owner, and an owner holds at most half of what the others leave, so that however
// long one keeps its room, each other finds some: beyond that, it waits until enough is given back, and those who come
// after it do not wait behind it. Only a reservation that finds nothing reserved may be larger.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class CMemoryBudget {
public:
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation();

        uint64_t Bytes() const { return m_bytes; }

    private:
        friend class CMemoryBudget;
        Reservation(CMemoryBudget& budget, uint64_t bytes, std::string owner)
            : m_budget(&budget), m_bytes(bytes), m_owner(std::move(owner)) {}
        void Release();

        CMemoryBudget* m_budget;
        uint64_t m_bytes;
        std::string m_owner;
    };

    explicit CMemoryBudget(uint64_t capacity) : m_capacity(capacity) {}
    CMemoryBudget(const CMemoryBudget&) = delete;
    CMemoryBudget& operator=(const CMemoryBudget&) = delete;

    // Nothing when the patience runs out before the bytes fit.
    std::optional<Reservation> Reserve(uint64_t bytes, std::chrono::milliseconds patience,
                                       const std::string& owner = {});

    uint64_t Capacity() const { return m_capacity; }
    uint64_t Reserved() const;
    size_t Waiting() const;  // the reservations that wait now

private:
    struct SWaiter {
        uint64_t ticket;
        uint64_t bytes;
        const std::string* owner;
    };

    bool Fits(uint64_t bytes) const {
        return m_reserved == 0 || (m_reserved <= m_capacity && bytes <= m_capacity - m_reserved);
    }
    bool IsWithinShare(const SWaiter& waiter) const;
    bool IsServed(uint64_t ticket) const;
    void Release(uint64_t bytes, const std::string& owner);

    const uint64_t m_capacity;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_reserved = 0;
    uint64_t m_nextTicket = 0;
    std::deque<SWaiter> m_waiting;                     // the oldest first
    std::unordered_map<std::string, uint64_t> m_held;  // by owner, for those that hold any
};
