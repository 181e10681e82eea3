/*
 * Rescales the ring and cap pictures on every draw, paints the cap, then the ring turned to the
 * knob angle. The value label is filled at the start of the draw and the slider's settings are
 * written at its end.
 */
#include "ZennetKnobLookAndFeel.h"

#include "SkinCommon.h"

#include <BinaryData.h>

ZennetKnobLookAndFeel::ZennetKnobLookAndFeel()
    : valueLabel ({}, {})
{
    setSize (90, 90);
    addAndMakeVisible (valueLabel);
    valueLabel.setJustificationType (juce::Justification::centred);
}

ZennetKnobLookAndFeel::~ZennetKnobLookAndFeel() = default;

void ZennetKnobLookAndFeel::paint (juce::Graphics& g)
{
    skincommon::paintValueLabel (g, valueLabel, showValueLabel, labelEditDisabled);
}

void ZennetKnobLookAndFeel::resized()
{
    skincommon::layoutValueLabel (*this, valueLabel);
}

void ZennetKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    skincommon::showValueNumber (valueLabel, slider, showValueLabel);

    const auto s = juce::jmin ((float) width, (float) height);
    // A side below one pixel gives null images, which draw nothing.
    ringImage = skincommon::fetchScaled (BinaryData::ring_black_png, BinaryData::ring_black_pngSize, (int) s);
    capImage = skincommon::fetchScaled (BinaryData::cap_metal_png, BinaryData::cap_metal_pngSize, (int) s);

    const auto a = skincommon::knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);

    // The pictures sit one pixel in from the slider's corner, drawn opaque.
    g.setOrigin (1, 1);
    g.setOpacity (1.0f);
    const auto p = s * 0.5f;

    auto capTurn = 0.0f;

    if (slider.isMouseButtonDown())
    {
        const float r = random.nextFloat();
        // The turn stays below 1.2% of the knob angle: a = 6 and r = 0.5 give 0.036 radians.
        capTurn = (float) ((double) (r * a) * 0.012);
    }

    g.drawImageTransformed (capImage, juce::AffineTransform::rotation (capTurn, p, p), false);
    // Drawn directly, as skincommon::drawRing would shift the origin a second time.
    g.drawImageTransformed (ringImage, juce::AffineTransform::rotation (a + 2.75f, p, p), false);

    skincommon::setRingSliderStyle (slider);
}
