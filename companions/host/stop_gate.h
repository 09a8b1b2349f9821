// Held by a request that may stop the service, from before its call into the library until its reply is out. Stopping
// closes the gate, so that no such request starts while the service stops, and then waits for those inside, though
// not for ever. A gate that has closed stays closed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class CStopGate {
public:
    // False once the gate has closed: the request must not start. A true one must be followed by Leave.
    [[nodiscard]] bool Enter();
    void Leave();
    // Closes the gate, and waits for those inside to leave. False when one was still inside at the deadline.
    bool Close(std::chrono::steady_clock::duration timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_empty;
    size_t m_holders = 0;
    bool m_closed = false;
};
