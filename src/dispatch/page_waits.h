// The threads of one client that wait for its page. Each wait has a handle, which the page echoes to release it; it is
// a mere number, so that no page can name an object of the system. Any thread may call.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "foundation/handles.h"

class PageWaits {
public:
    // A wait can be ended from its construction on: begin it before sending what the page is to answer.
    class Wait {
    public:
        explicit Wait(PageWaits& waits);
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

        int64_t Handle() const { return m_handle; }
        // Set when the wait is released or given up. False when the system had no event to give.
        const Event& Ended() const { return m_ended; }

    private:
        PageWaits& m_waits;
        const Event m_ended{Event::Kind::ManualReset};
        int64_t m_handle;
    };

    // False for a handle that no running wait has.
    bool Release(int64_t handle);
    // Ends the running waits: their page is gone.
    void GiveUp();
    // The same, and every later wait ends at once.
    void Close();

private:
    std::mutex m_lock;
    std::map<int64_t, const Event*> m_running;
    int64_t m_lastHandle = 0;
    bool m_closed = false;
};
