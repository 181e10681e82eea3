#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a rotary slider as a black scalloped ring turning over a spun-metal
// cap. While the mouse button is held on the knob, each repaint turns the cap
// by a small random angle, so the cap trembles under the finger.
class ZennetKnobLookAndFeel : public juce::Component,
                              public juce::LookAndFeel_V4,
                              public juce::Label::Listener
{
public:
    ZennetKnobLookAndFeel();
    ~ZennetKnobLookAndFeel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

    bool showValueLabel = false;
    juce::Random random;
    juce::Label valueLabel;
    int labelEditDisabled = 0;
    juce::Image ringImage;
    juce::Image capImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZennetKnobLookAndFeel)
};
