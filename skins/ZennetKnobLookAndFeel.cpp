#include "ZennetKnobLookAndFeel.h"

#include "SkinCommon.h"

#include <BinaryData.h>

namespace
{
    // A private copy of a compiled-in picture, rescaled to side x side.
    juce::Image fetchScaled (const char* data, int size, int side)
    {
        auto picture = juce::ImageCache::getFromMemory (data, size);
        picture.duplicateIfShared();

        // No picture fits a knob without area.
        if (side <= 0 || ! picture.isValid())
            return {};

        return picture.rescaled (side, side, juce::Graphics::highResamplingQuality);
    }
}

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
    if (showValueLabel)
    {
        g.setColour (juce::Colours::green);
        g.setOpacity (0.9f);
        const juce::Rectangle<int> box (0, 0, valueLabel.getWidth(), valueLabel.getHeight());
        g.drawRect (box, 1);
        g.fillRect (box);
        return;
    }

    if (labelEditDisabled == 0)
    {
        valueLabel.setEditable (false, false, false);
        labelEditDisabled = 1;
    }
}

void ZennetKnobLookAndFeel::resized()
{
    setBounds (getBounds());
    valueLabel.setBounds (0, 0, getWidth(), getHeight());
}

void ZennetKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    if (showValueLabel && ! valueLabel.isBeingEdited())
        valueLabel.setText (juce::String (skincommon::valueNumber (slider.getValue())), juce::dontSendNotification);

    const auto s = juce::jmin ((float) width, (float) height);
    ringImage = fetchScaled (BinaryData::ring_black_png, BinaryData::ring_black_pngSize, (int) s);
    capImage = fetchScaled (BinaryData::cap_metal_png, BinaryData::cap_metal_pngSize, (int) s);

    const auto a = skincommon::knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);

    // The pictures sit one pixel in from the slider's corner, drawn opaque.
    g.setOrigin (1, 1);
    g.setOpacity (1.0f);
    const auto p = s * 0.5f;

    auto capTurn = 0.0f;

    if (slider.isMouseButtonDown())
    {
        const float r = random.nextFloat();
        capTurn = (float) ((double) (r * a) * 0.012);
    }

    g.drawImageTransformed (capImage, juce::AffineTransform::rotation (capTurn, p, p), false);
    g.drawImageTransformed (ringImage, juce::AffineTransform::rotation (a + 2.75f, p, p), false);

    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 0, 0);
    slider.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
    skincommon::setVelocityMode (slider);
}
