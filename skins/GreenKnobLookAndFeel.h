#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Draws a rotary slider as one of the 61 filmstrip frames, spread over the
// knob's whole travel, with a translucent green ring over it. Every draw also
// sets the slider's double-click reset, hides its text box and sets its
// velocity dragging, so a knob behaves as its skin says from its first paint.
class GreenKnobLookAndFeel : public juce::Component,
                             public juce::LookAndFeel_V4,
                             public juce::Label::Listener
{
public:
    GreenKnobLookAndFeel();
    ~GreenKnobLookAndFeel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

    bool showValueLabel = false;
    bool doubleClickEnabled = false;
    float doubleClickValue = 0.0f;
    juce::Label valueLabel;
    int labelEditDisabled = 0;
    std::array<juce::Image, 61> knobFrames;
    // Width and height of the green ring's box in the slider's units; the
    // panel writes them at each layout.
    juce::Point<float> ringSize { 0.0f, 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GreenKnobLookAndFeel)
};
