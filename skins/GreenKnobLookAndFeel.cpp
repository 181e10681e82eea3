/*
 * Loads the whole filmstrip once in the constructor, then at each draw turns the slider position
 * into a frame index, paints that frame and strokes the ring over it. The same draw fills the
 * value label, while paint and resized only serve the label's box and bounds.
 */
#include "GreenKnobLookAndFeel.h"

#include "KnobFilmstrip.h"
#include "SkinCommon.h"

GreenKnobLookAndFeel::GreenKnobLookAndFeel()
    : valueLabel ({}, {})
{
    setSize (120, 120);

    for (int k = 0; k < knobfilmstrip::numFrames; ++k)
        knobFrames[(size_t) k] = knobfilmstrip::fetch (k);

    addAndMakeVisible (valueLabel);
    valueLabel.setJustificationType (juce::Justification::centred);
}

GreenKnobLookAndFeel::~GreenKnobLookAndFeel() = default;

void GreenKnobLookAndFeel::paint (juce::Graphics& g)
{
    skincommon::paintValueLabel (g, valueLabel, showValueLabel, labelEditDisabled);
}

void GreenKnobLookAndFeel::resized()
{
    skincommon::layoutValueLabel (*this, valueLabel);
}

void GreenKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    slider.setDoubleClickReturnValue (doubleClickEnabled, (double) doubleClickValue, juce::ModifierKeys::altModifier);

    skincommon::showValueNumber (valueLabel, slider, showValueLabel);

    skincommon::hideTextBox (slider);

    const auto f = skincommon::knobStep (sliderPos, rotaryStartAngle, rotaryEndAngle, 60.0f, 0.0f);
    // With JUCE's default rotary angles the halfway position gives about 30.006, so frame 30.
    const auto frame = juce::jlimit (0, 60, (int) f);

    const auto s = juce::jmin ((float) width, (float) height);
    auto& picture = knobFrames[(size_t) frame];
    skincommon::drawKnobFrame (g, picture, s);

    const auto rw = ringSize.x, rh = ringSize.y;
    g.setColour (juce::Colours::green);
    // Has to follow setColour, which would reset the opacity.
    g.setOpacity (0.5f);
    // A 100 by 100 ring box gives a 92 by 92 ellipse with a 5-unit stroke.
    g.drawEllipse (juce::Rectangle<float> (0.0f, 2.0f, rw, rh).reduced (0.04f * rw, 0.04f * rh),
                   0.05f * juce::jmin (rw, rh));

    skincommon::setVelocityMode (slider);
}
