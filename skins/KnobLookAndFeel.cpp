/*
 * Holds all the frames from construction on. Each draw maps the slider position into the
 * configured frame range, paints that frame at the size of the slider's shorter side and, if
 * asked, strokes a ring over it.
 */
#include "KnobLookAndFeel.h"

#include "KnobFilmstrip.h"
#include "SkinCommon.h"

KnobLookAndFeel::KnobLookAndFeel()
    : label ({}, {})
{
    setSize (120, 120);

    for (int k = 0; k < knobfilmstrip::numFrames; ++k)
        knobFrames[(size_t) k] = knobfilmstrip::fetch (k);

    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
}

KnobLookAndFeel::~KnobLookAndFeel() = default;

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    slider.setDoubleClickReturnValue (doubleClickEnabled, (double) doubleClickValue, juce::ModifierKeys::altModifier);
    skincommon::hideTextBox (slider);

    const auto first = frameRange.x, last = frameRange.y;
    // With a range of 20 to 40 and JUCE's default rotary angles, halfway gives about 30.002, so
    // frame 30.
    const auto f = skincommon::knobStep (sliderPos, rotaryStartAngle, rotaryEndAngle, last - first, first);
    // Clamped to the range, and never outside the filmstrip whatever the range says.
    const auto frame = juce::jlimit (0, 60, juce::jlimit ((int) first, (int) last, (int) f));

    const auto s = juce::jmin ((float) width, (float) height);
    auto& picture = knobFrames[(size_t) frame];
    skincommon::drawKnobFrame (g, picture, s);

    skincommon::setVelocityMode (slider);

    if (drawRing != 0)
    {
        g.setColour (juce::Colours::black);
        const auto d = 0.52f * s;
        const auto r = d * 0.5f;
        // For s = 100 the ellipse is 52 across, centred near (50, 48.8), with a 6-unit stroke.
        g.drawEllipse (0.5f * s - r, s / 2.05f - r, d, d, 0.06f * s);
    }
}
