#include "TestSupport.h"

namespace
{
    struct CountingTimer : juce::Timer
    {
        void timerCallback() override    { ++firings; }
        int firings = 0;
    };

    struct LateCall
    {
        const char* name;
        int busyMs;      // the message thread runs nothing this long before the call
        int dueMs;       // the watched timer's period, from before the busy stretch
        int waitMs;      // what the call waits past: the watched timer falls due within it
    };
}

// A machine that runs the test late leaves JUCE's countdowns stale when the
// wait begins; every timer due within it has fired all the same. A timer
// always due keeps JUCE's timer thread waiting on the message thread, as the
// flash or a busy editor does.
TEST (PumpPastTimers, EveryTimerDueWithinTheWaitHasFiredAfterABusyMessageThread)
{
    const LateCall cases[] = {
        { "busy for less than JUCE waits on a posted call", 290, 500, 250 },
        { "busy for longer than JUCE waits on a posted call", 1000, 1300, 350 },
    };

    for (const auto& c : cases)
    {
        CountingTimer alwaysDue, watched;
        alwaysDue.startTimer (10);
        ASSERT_TRUE (testsupport::pumpPastTimers (30)) << c.name;

        watched.startTimer (c.dueMs);
        juce::Thread::sleep (c.busyMs);
        ASSERT_TRUE (testsupport::pumpPastTimers (c.waitMs)) << c.name;

        EXPECT_GE (watched.firings, 1) << c.name;
    }
}
