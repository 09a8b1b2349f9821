#include <gtest/gtest.h>

#include "dispatch/sleep_notify.h"
#include "foundation/clock.h"
#include "support/patience.h"
#include "support/window_search.h"

namespace {

// As the system does it, to every top-level window; but those of other processes are left in peace.
void Broadcast(WPARAM powerEvent) {
    const auto notify = [](HWND window, LPARAM event) -> BOOL {
        if (ProcessOfWindow(window) == ::GetCurrentProcessId()) ::SendMessageW(window, WM_POWERBROADCAST, event, 0);
        return TRUE;
    };
    ::EnumWindows(notify, static_cast<LPARAM>(powerEvent));
}

TEST(SleepNotify, KnowsOfSleepFromSuspendUntilResume) {
    { const CSleepNotifyWrapper endsBeforeItsWindowExists; }

    const CSleepNotifyWrapper power;
    EXPECT_FALSE(power.IsSleeping());
    // The window appears in its own time.
    for (const Deadline patience(kPatienceMs); !power.IsSleeping() && patience.RemainingMs() > 0;) {
        Broadcast(PBT_APMSUSPEND);
    }
    Broadcast(PBT_APMPOWERSTATUSCHANGE);
    EXPECT_TRUE(power.IsSleeping());
    Broadcast(PBT_APMRESUMEAUTOMATIC);
    EXPECT_FALSE(power.IsSleeping());
}

}  // namespace
