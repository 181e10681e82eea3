#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a rotary slider as a green scalloped ring turning with the position;
// the ring's hole stays empty, so whatever lies behind the slider shows.
class ZennetKnobLookAndFeel2 : public juce::Component,
                               public juce::LookAndFeel_V4,
                               public juce::Label::Listener
{
public:
    ZennetKnobLookAndFeel2();
    ~ZennetKnobLookAndFeel2() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

    bool showValueLabel = false;
    juce::Label valueLabel;
    int labelEditDisabled = 0;
    juce::Image ringImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZennetKnobLookAndFeel2)
};
