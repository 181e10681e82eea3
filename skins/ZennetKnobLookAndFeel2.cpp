/*
 * Draws a rotary slider as a single ring picture with no cap beneath. Each draw updates the value
 * label, rescales the ring to the slider's shorter side, turns it to the knob angle and finally
 * writes the slider's settings.
 */
#include "ZennetKnobLookAndFeel2.h"

#include "SkinCommon.h"

#include <BinaryData.h>

ZennetKnobLookAndFeel2::ZennetKnobLookAndFeel2()
    : valueLabel ({}, {})
{
    setSize (90, 90);
    addAndMakeVisible (valueLabel);
    valueLabel.setJustificationType (juce::Justification::centred);
}

ZennetKnobLookAndFeel2::~ZennetKnobLookAndFeel2() = default;

void ZennetKnobLookAndFeel2::paint (juce::Graphics& g)
{
    skincommon::paintValueLabel (g, valueLabel, showValueLabel, labelEditDisabled);
}

void ZennetKnobLookAndFeel2::resized()
{
    skincommon::layoutValueLabel (*this, valueLabel);
}

void ZennetKnobLookAndFeel2::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    skincommon::showValueNumber (valueLabel, slider, showValueLabel);

    const auto s = juce::jmin ((float) width, (float) height);
    ringImage = skincommon::fetchScaled (BinaryData::ring_green_png, BinaryData::ring_green_pngSize, (int) s);

    const auto a = skincommon::knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);

    // Further drawing after this call would be shifted by one pixel, since drawRing moves the
    // origin and does not restore it.
    skincommon::drawRing (g, ringImage, a, s);

    skincommon::setRingSliderStyle (slider);
}
