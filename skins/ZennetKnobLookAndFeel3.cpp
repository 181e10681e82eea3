#include "ZennetKnobLookAndFeel3.h"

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

void ZennetKnobLookAndFeel3::resized()
{
    setBounds (getBounds());
}

void ZennetKnobLookAndFeel3::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto s = juce::jmin ((float) width, (float) height);
    ringImage = fetchScaled (BinaryData::ring_green_png, BinaryData::ring_green_pngSize, (int) s);

    const auto a = skincommon::knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);

    // The pictures sit one pixel in from the slider's corner, drawn opaque.
    g.setOrigin (1, 1);
    g.setOpacity (1.0f);
    const auto p = s * 0.5f;
    g.drawImageTransformed (ringImage, juce::AffineTransform::rotation (a + 2.75f, p, p), false);

    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 0, 0);
    slider.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
    skincommon::setVelocityMode (slider);
}
