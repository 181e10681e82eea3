#pragma once

#include <juce_events/juce_events.h>

// Keeps the message thread parked between two of its callbacks for as long as
// it lives, once taken, so that another thread may tear down what the message
// thread's timers reach. JUCE's timers can still be inside their callback when
// stopped from another thread; while the hold is kept, none is.
class MessageThreadHold
{
public:
    MessageThreadHold() = default;

    // Lets the message thread go on, if it was held.
    ~MessageThreadHold() = default;

    // Waits until the message thread is between two callbacks and keeps it
    // there until this object goes. True when no callback on the message
    // thread can run meanwhile: at once on the message thread itself, on a
    // thread that already holds JUCE's message manager lock (which stays
    // held), and where there is no message manager at all.
    //
    // A message thread that does not come within timeoutMs is blocked
    // elsewhere, perhaps waiting for the calling thread, and is not inside a
    // callback of ours: then nothing is held, the answer is false, and it may
    // be asked for again. The wait is bounded, so a teardown never deadlocks
    // with a message thread that joins the thread doing it.
    [[nodiscard]] bool acquire (int timeoutMs);

private:
    juce::MessageManager::Lock lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
