// Sends an object along with a window message without putting its address there. Any program can send a window any
// message, so the message carries a ticket, and a ticket that was not issued here redeems nothing. For any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "foundation/win32.h"

template <class Parcel>
class MessageParcels {
public:
    // Never 0.
    LPARAM Put(Parcel parcel) {
        const std::scoped_lock lock(m_lock);
        m_parcels.emplace(++m_lastTicket, std::move(parcel));
        return m_lastTicket;
    }

    std::optional<Parcel> Take(LPARAM ticket) {
        const std::scoped_lock lock(m_lock);
        auto entry = m_parcels.extract(ticket);
        return entry ? std::optional(std::move(entry.mapped())) : std::nullopt;
    }

    size_t Count() const {
        const std::scoped_lock lock(m_lock);
        return m_parcels.size();
    }

private:
    mutable std::mutex m_lock;
    std::map<LPARAM, Parcel> m_parcels;
    LPARAM m_lastTicket = 0;
};
