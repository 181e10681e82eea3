#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a ToggleButton as a lever switch: one of two pictures chosen by the
// toggle state, stretched over the whole button. Hover, press, enablement and
// the button's text play no part.
class WhiteToggleSwitchLAF : public juce::Component,
                             public juce::LookAndFeel_V4
{
public:
    WhiteToggleSwitchLAF();
    ~WhiteToggleSwitchLAF() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Empty until the first draw; every draw fetches both afresh.
    juce::Image imageOn;
    juce::Image imageOff;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteToggleSwitchLAF)
};
