/*
 * A look for rotary sliders whose own component paints nothing: the drawing happens in
 * drawRotarySlider, which JUCE calls whenever such a slider repaints.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The green turning ring of ZennetKnobLookAndFeel2 without any value label.
class ZennetKnobLookAndFeel3 : public juce::Component,
                               public juce::LookAndFeel_V4
{
public:
    ZennetKnobLookAndFeel3() = default;
    ~ZennetKnobLookAndFeel3() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Fetched anew on each draw, so sliders of different sizes can share one look.
    juce::Image ringImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZennetKnobLookAndFeel3)
};
