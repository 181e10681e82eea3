#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Tells when a component is shown again after it was hidden. Hosts hide a
// plug-in's window by unmapping their own window around it; the plug-in's
// window, a child of theirs, is told nothing, so besides the component's own
// visibility the X server is asked whether the window can be seen. Polled on
// the message thread: a few round trips a second, and only while the editor
// is open.
class ShownAgainWatcher : private juce::Timer
{
public:
    ShownAgainWatcher (juce::Component& watched, std::function<void()> onShownAgain);
    ~ShownAgainWatcher() override;

    // Whether the component can be seen now: it is showing, and its window and
    // every window around it are mapped (when the X server can be asked).
    static bool isSeen (juce::Component& component);

private:
    void timerCallback() override;

    juce::Component& component;
    std::function<void()> shownAgain;

    // Only a hiding after the component was first seen counts: the opening
    // itself is no showing again.
    bool seen = false, hiddenSinceSeen = false;

    JUCE_DECLARE_NON_COPYABLE (ShownAgainWatcher)
};
