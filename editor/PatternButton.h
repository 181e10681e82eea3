#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The hit area over one pattern lamp. A click does not toggle it: the panel
// lights the clicked button alone. JUCE would then present it to a screen
// reader as a plain button, with no word of whether its lamp is lit. It is
// one of four lamps, lit or not, and whatever a screen reader does with it
// (press it, toggle it) is a click, so no action turns a lit lamp off or
// lights a second beside it.
class PatternButton : public juce::ToggleButton
{
public:
    PatternButton() = default;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternButton)
};
