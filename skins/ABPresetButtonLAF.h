#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Draws the two A/B buttons. In the selector look (skinMode 0) the toggle
// state picks the A-lit or the B-lit picture; in the copy look (skinMode 2)
// the button shows an arrow towards the slot a copy would overwrite and
// flashes lit, unlit, lit, unlit over 300 ms after the owner requests it.
// The skin has no timer: the owner repaints the button while it flashes.
class ABPresetButtonLAF : public juce::Component,
                          public juce::LookAndFeel_V4
{
public:
    ABPresetButtonLAF();
    ~ABPresetButtonLAF() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image imageOn;
    juce::Image imageOff;
    int copyDirection = 0;          // copy look: 0 = the copy goes to B, 1 = to A
    int skinMode = -1;              // 0 = selector, 2 = copy; the owner sets it before the first draw
    int blinkRequested = 0;         // set to 1 to start a flash at the next draw
    juce::int64 blinkStartMs = 0;   // millisecond counter when the running flash started

    // The millisecond counter the flash is timed with; tests put their own
    // clock here.
    std::function<juce::uint32()> millisecondCounter { [] { return juce::Time::getMillisecondCounter(); } };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABPresetButtonLAF)
};
