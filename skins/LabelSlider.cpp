#include "LabelSlider.h"

#include "SkinCommon.h"

int LabelSlider::numberFor (float sliderPos, float rotaryStartAngle, float rotaryEndAngle) noexcept
{
    return (int) skincommon::knobStep (sliderPos, rotaryStartAngle, rotaryEndAngle, 99.0f, 0.0f);
}

void LabelSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    skincommon::hideTextBox (slider);

    const auto number = numberFor (sliderPos, rotaryStartAngle, rotaryEndAngle);

    // Centred on (width / 2, height / 2), the second halved in integers: an odd
    // height puts the box half a unit above the slider's top.
    const auto box = juce::Rectangle<float> ((float) width, (float) height)
                         .withCentre ({ (float) width * 0.5f, (float) (height / 2) });
    g.setColour (juce::Colours::darkgreen);
    g.fillRect (box);

    g.setColour (juce::Colours::white);
    g.drawText (juce::String (number), box, juce::Justification::centred, true);
}
