// The connections that each origin holds. A page can open sockets as fast as the system accepts them, and may rightly
// keep a WebSocket open for hours, so without a share of its own one origin could fill every slot and leave all other
// clients in the listen queue. Clients that are no browser share the empty origin.
//
// An origin may hold a quarter of all slots, and a third of those that the other origins leave. So after every slot
// taken at least twice as many as the taker holds stay free: however many crowds have come, one after the other or all
// at once, some are left for the origins that come later and for the connections that have not yet said whose they are.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Shared by the socket threads.
class COriginSlots {
public:
    explicit COriginSlots(size_t slots) : m_slots(slots) {}
    COriginSlots(const COriginSlots&) = delete;
    COriginSlots& operator=(const COriginSlots&) = delete;

    // False when the origin holds its share already.
    bool TryTake(std::string_view origin);
    void Give(std::string_view origin);

private:
    static constexpr size_t kShareOfAll = 4;      // a quarter
    static constexpr size_t kShareOfTheRest = 3;  // a third

    const size_t m_slots;
    std::mutex m_mutex;
    std::map<std::string, size_t, std::less<>> m_held;  // origins that hold none are not kept
    size_t m_heldByAll = 0;
};

// A connection's slot: one of the origin of its latest request, none before its first, and given back at its end.
class CConnectionSlot {
public:
    explicit CConnectionSlot(COriginSlots& slots) : m_slots(slots) {}
    CConnectionSlot(const CConnectionSlot&) = delete;
    CConnectionSlot& operator=(const CConnectionSlot&) = delete;
    ~CConnectionSlot() { Release(); }

    // Holds a slot of that origin and of no other. False when the origin holds its share already; the connection then
    // holds no slot at all.
    bool Hold(std::string_view origin);

private:
    void Release();

    COriginSlots& m_slots;
    std::optional<std::string> m_origin;
};
