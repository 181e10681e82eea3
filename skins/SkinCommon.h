#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

// The arithmetic the knob skins share. Each step is done in the precision the
// look of the knobs was tuned in, so frames and numbers change at exactly the
// same positions on every machine.
namespace skincommon
{
    // The knob angle: (start - 0.165) + pos * ((end - start) + 0.22), the span
    // in single precision, the rest in double, rounded to float.
    inline float knobAngle (float sliderPos, float rotaryStartAngle, float rotaryEndAngle) noexcept
    {
        const float span = rotaryEndAngle - rotaryStartAngle;
        return (float) (((double) rotaryStartAngle - 0.165) + (double) sliderPos * ((double) span + 0.22));
    }

    // The step from the knob angle over `steps` steps above `first`, in single
    // precision: ((a + 2.7) - 6.30491) * steps / 5.2455 + first.
    inline float knobStep (float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           float steps, float first) noexcept
    {
        const float a = knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);
        const float a2 = (float) ((double) a + 2.7);
        float f = a2 - 6.30491f;
        f = f * steps;
        f = f / 5.2455f;
        return f + first;
    }

    // The value label's number: 60 / (1 - v) rounded down, kept within 60 to 1200.
    inline int valueNumber (double value) noexcept
    {
        const float d = (float) (40.0 - 40.0 * value);
        const int n = (int) std::floor (60000.0f / (25.0f * std::max (2.0f, d)));
        return juce::jlimit (60, 1200, n);
    }

    // What every knob skin writes into the slider it draws: a hidden,
    // read-only text box below the knob, so the knob area is the whole slider.
    inline void hideTextBox (juce::Slider& slider)
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 0, 0);
    }

    // Velocity dragging swapped in by Ctrl, Alt or Command.
    inline void setVelocityMode (juce::Slider& slider)
    {
        slider.setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::ctrlAltCommandModifiers);
    }

    // A picture stretched over the whole control, aspect ratio not kept; a
    // null picture or an empty clip draws nothing.
    inline void drawStretched (juce::Graphics& g, const juce::Image& picture, float width, float height)
    {
        g.drawImage (picture, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit, false);
    }

    // A private copy of a compiled-in picture, rescaled to side x side. No
    // picture fits a knob without area.
    inline juce::Image fetchScaled (const char* data, int size, int side)
    {
        auto picture = juce::ImageCache::getFromMemory (data, size);
        picture.duplicateIfShared();

        if (side <= 0 || ! picture.isValid())
            return {};

        return picture.rescaled (side, side, juce::Graphics::highResamplingQuality);
    }

    // One filmstrip frame scaled to a knob of side s (a knob with no area has
    // nothing to show, and no picture can be that small).
    inline void drawKnobFrame (juce::Graphics& g, juce::Image& picture, float s)
    {
        picture.duplicateIfShared();

        if ((int) s > 0 && picture.isValid())
            g.drawImageTransformed (picture.rescaled ((int) s, (int) s, juce::Graphics::highResamplingQuality),
                                    juce::AffineTransform::rotation (0.0f, s * 0.5f, s * 0.5f), false);
    }

    // A ring picture turned to the knob angle, one pixel in from the slider's
    // corner and drawn opaque whatever the context had.
    inline void drawRing (juce::Graphics& g, const juce::Image& ring, float angle, float s)
    {
        g.setOrigin (1, 1);
        g.setOpacity (1.0f);
        const auto p = s * 0.5f;
        g.drawImageTransformed (ring, juce::AffineTransform::rotation (angle + 2.75f, p, p), false);
    }

    // What the ring skins write into the slider they draw.
    inline void setRingSliderStyle (juce::Slider& slider)
    {
        hideTextBox (slider);
        slider.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
        setVelocityMode (slider);
    }

    // The value read-out some knob skins carry: a green box while it shows;
    // otherwise the label is made read-only the first time the skin paints.
    inline void paintValueLabel (juce::Graphics& g, juce::Label& label, bool showValueLabel, int& labelEditDisabled)
    {
        if (showValueLabel)
        {
            g.setColour (juce::Colours::green);
            g.setOpacity (0.9f);
            const juce::Rectangle<int> box (0, 0, label.getWidth(), label.getHeight());
            g.drawRect (box, 1);
            g.fillRect (box);
            return;
        }

        if (labelEditDisabled == 0)
        {
            label.setEditable (false, false, false);
            labelEditDisabled = 1;
        }
    }

    inline void layoutValueLabel (juce::Component& skin, juce::Label& label)
    {
        skin.setBounds (skin.getBounds());
        label.setBounds (0, 0, skin.getWidth(), skin.getHeight());
    }

    // The label shows the slider's number unless someone is typing into it.
    inline void showValueNumber (juce::Label& label, const juce::Slider& slider, bool showValueLabel)
    {
        if (showValueLabel && ! label.isBeingEdited())
            label.setText (juce::String (valueNumber (slider.getValue())), juce::dontSendNotification);
    }
}
