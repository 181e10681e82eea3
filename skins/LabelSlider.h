#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a rotary slider as a dark-green box filling the slider with the
// position along its travel written on it as a white whole number, 0 to 99.
// It draws no knob; the slider's own value box is hidden for good at the
// first draw.
class LabelSlider : public juce::Component,
                    public juce::LookAndFeel_V4
{
public:
    LabelSlider() = default;
    ~LabelSlider() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The number shown for a position: 0 at the lowest, 99 at the highest.
    static int numberFor (float sliderPos, float rotaryStartAngle, float rotaryEndAngle) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelSlider)
};
