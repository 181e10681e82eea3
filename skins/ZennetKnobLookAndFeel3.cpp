/*
 * Paints a rotary slider as a ring image fetched at the needed size and turned to its position,
 * then styles the slider.
 */
#include "ZennetKnobLookAndFeel3.h"

#include "SkinCommon.h"

#include <BinaryData.h>

void ZennetKnobLookAndFeel3::resized()
{
    setBounds (getBounds());
}

void ZennetKnobLookAndFeel3::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The shorter side sizes the ring, so 60 by 48 asks for a 48 pixel image.
    const auto s = juce::jmin ((float) width, (float) height);
    ringImage = skincommon::fetchScaled (BinaryData::ring_green_png, BinaryData::ring_green_pngSize, (int) s);

    const auto a = skincommon::knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);

    skincommon::drawRing (g, ringImage, a, s);

    skincommon::setRingSliderStyle (slider);
}
