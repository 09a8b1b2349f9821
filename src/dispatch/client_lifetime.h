// When a client ends. Times are milliseconds on a clock that stands still while the machine sleeps. It is not guarded.
//
//                handshake                                    idle for 5 s
//     open <-------------------------------- closing ---------------------> closing, devices released
//       '-- "dispose", or its socket closes -->'  '-- idle for the close time-out --> closed
//
// A new client is closing. It is idle while no call is inside it and it has no work; once its page has gone, work no
// longer keeps it, so that a scanner does not go on feeding for nobody.
#pragma once

#include <cstdint>

class ClientLifetime {
public:
    enum class Verdict { Keep, ReleaseDevices, Close };

    struct Circumstances {
        int64_t now = 0;
        uint32_t closeTimeout = 0;  // seconds, or kNeverClose
        bool hasWork = false;
        bool sleeping = false;  // the machine is going to sleep or waking up, and its sockets prove nothing
    };

    void AddUse();
    void EndUse(int64_t now);
    bool IsInUse() const { return m_nInUse > 0; }

    // True when the client was on its way out.
    bool OnHandshake();
    void OnDispose() { m_bClosing = true; }
    void OnPageGone(int64_t now);

    // ReleaseDevices is said once, unless OnReleaseFailed follows.
    Verdict Review(const Circumstances& circumstances);
    bool AwaitsRelease() const { return m_bReleased && !IsInUse(); }
    void OnReleaseFailed(int64_t now);

private:
    int32_t m_nInUse = 0;
    int64_t m_idleSince = 0;
    bool m_bClosing = true;
    bool m_bPageGone = false;
    bool m_bReleased = false;
};
