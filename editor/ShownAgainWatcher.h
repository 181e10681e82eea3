#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Tells when a component is shown again after it was hidden, and whether it
// can be seen now. Hosts hide a plug-in's window by unmapping their own window
// around it; the plug-in's window, a child of theirs, is told nothing, so
// besides the component's own visibility the X server is asked whether the
// window can be seen. Polled on the message thread: a few round trips a
// second, and only while the editor is open.
class ShownAgainWatcher : private juce::Timer
{
public:
    ShownAgainWatcher (juce::Component& watched, std::function<void()> onShownAgain);
    ~ShownAgainWatcher() override;

    // Whether the component can be seen: it is showing, and its window and
    // every window around it are mapped (when the X server can be asked). The
    // component's own visibility is read now; the server is asked no more
    // often than the poll asks it, its last answer standing in between. A
    // look that finds the component shown again tells the owner first.
    bool canBeSeen();

private:
    void timerCallback() override;
    bool look (bool askServer);
    bool windowMapped (bool askServer);

    static constexpr int pollMilliseconds = 200;

    juce::Component& component;
    std::function<void()> shownAgain;

    // Only a hiding after the component was first seen counts: the opening
    // itself is no showing again.
    bool seen = false, hiddenSinceSeen = false;

    // The server's last answer, for the window it was about.
    bool mapped = true;
    uint32_t askedWindow = 0, askedAt = 0;

    JUCE_DECLARE_NON_COPYABLE (ShownAgainWatcher)
};
