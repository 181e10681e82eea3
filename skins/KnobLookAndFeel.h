#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Draws a rotary slider as one of the filmstrip frames, spreading the knob's
// travel over the run of frames in frameRange, optionally with a black ring on
// the cap. Like the green skin it writes the slider's double-click reset,
// hidden text box and velocity dragging on every draw.
class KnobLookAndFeel : public juce::Component,
                        public juce::LookAndFeel_V4
{
    // An empty, centred child that nothing lays out, writes or reads.
    juce::Label label;

public:
    KnobLookAndFeel();
    ~KnobLookAndFeel() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    bool doubleClickEnabled = false;
    float doubleClickValue = 0.0f;
    std::array<juce::Image, 61> knobFrames;
    // First and last frame shown: whole numbers, 0 <= first <= last <= 60.
    juce::Point<float> frameRange { 0.0f, 60.0f };
    int drawRing = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};
