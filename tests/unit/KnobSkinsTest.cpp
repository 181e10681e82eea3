// One test presses the mouse on a window of its own: JUCE installs no X error
// handler outside an application, so it installs a lenient one.

#include <gtest/gtest.h>

#include "SkinTestSupport.h"
#include "TestSupport.h"

#include "GreenKnobLookAndFeel.h"
#include "KnobFilmstrip.h"
#include "KnobLookAndFeel.h"
#include "LabelSlider.h"
#include "SkinCommon.h"
#include "ZennetKnobLookAndFeel.h"
#include "ZennetKnobLookAndFeel2.h"
#include "ZennetKnobLookAndFeel3.h"

using namespace skintest;

namespace
{
    // The filmstrip frame that a knob skin drew at 300 x 300 (no rescaling),
    // or -1 when the picture matches no frame.
    int drawnFrame (juce::LookAndFeel_V4& skin, float sliderPos)
    {
        // Draws once, then compares the picture with the strip frame by frame and returns the
        // first match. The slider is there because the draw call needs one; the position comes in
        // as sliderPos.
        juce::Slider slider;
        const auto angles = defaultAngles();
        const auto image = render (300, 300, [&] (juce::Graphics& g)
        {
            // The picture can equal a whole 300 x 300 frame only if the skin starts at the
            // graphics origin, so a match also shows that the x of 7 and the y of 9 have no
            // effect.
            skin.drawRotarySlider (g, 7, 9, 300, 300, sliderPos, angles.startAngleRadians, angles.endAngleRadians, slider);
        });

        for (int k = 0; k < knobfilmstrip::numFrames; ++k)
            if (samePixels (image, knobfilmstrip::fetch (k)))
                return k;

        return -1;
    }

    int labelNumber (float sliderPos)
    {
        const auto angles = defaultAngles();
        return LabelSlider::numberFor (sliderPos, angles.startAngleRadians, angles.endAngleRadians);
    }
}

TEST (FilmstripKnobSkins, FrameFollowsThePositionOverTheWholeStrip)
{
    GreenKnobLookAndFeel green;
    KnobLookAndFeel plain;

    // The frame is 60 times the position, rounded down: 0.25 gives 15 and 1.0 gives 60, the last
    // of 61 frames.
    const std::pair<float, int> table[] = { { 0.0f, 0 }, { 0.25f, 15 }, { 0.5f, 30 }, { 0.75f, 45 }, { 1.0f, 60 } };

    for (const auto& [position, frame] : table)
    {
        SCOPED_TRACE (position);
        EXPECT_EQ (drawnFrame (green, position), frame);
        EXPECT_EQ (drawnFrame (plain, position), frame);
    }
}

TEST (FilmstripKnobSkins, FrameRangeSixteenToFortyFour)
{
    KnobLookAndFeel skin;
    // Narrows the travel to 28 steps from frame 16, so the frame is 16 plus 28 times the position,
    // rounded down: 0.25 gives 16 + 7 = 23. Just above a step the frame changes, as 0.0350 gives
    // 0.98 and stays at 16 while 0.0360 gives 1.008 and moves to 17.
    skin.frameRange = { 16.0f, 44.0f };

    const std::pair<float, int> table[] = { { 0.0f, 16 }, { 0.25f, 23 }, { 0.5f, 30 }, { 0.75f, 37 }, { 1.0f, 44 },
                                            { 0.0350f, 16 }, { 0.0360f, 17 }, { 0.9996f, 43 }, { 0.99995f, 44 } };

    // The last two rows fix how close to the end counts as the end. 0.9996 gives 27.989 steps and
    // stays on 43, but 0.99995 gives 27.9986 and must already show 44.
    for (const auto& [position, frame] : table)
    {
        SCOPED_TRACE (position);
        EXPECT_EQ (drawnFrame (skin, position), frame);
    }
}

TEST (FilmstripKnobSkins, FrameBoundaries)
{
    GreenKnobLookAndFeel skin;
    // Pairs on either side of a step, with 60 steps in all: 0.0165 gives 0.99 and stays on 0,
    // 0.0168 gives 1.008 and moves to 1. Plain rounding down does not explain the last row:
    // 0.99995 gives 59.997 and must still show 60.
    const std::pair<float, int> table[] = { { 0.0165f, 0 }, { 0.0168f, 1 }, { 0.4998f, 29 }, { 0.5f, 30 },
                                            { 0.9996f, 59 }, { 0.99995f, 60 } };

    for (const auto& [position, frame] : table)
    {
        SCOPED_TRACE (position);
        EXPECT_EQ (drawnFrame (skin, position), frame);
    }
}

TEST (FilmstripKnobSkins, FrameIsClampedForOtherAngles)
{
    GreenKnobLookAndFeel green;
    KnobLookAndFeel plain;
    // A range narrower than the strip tells a clamp to frameRange from a clamp to the strip's
    // ends, which is what the green skin shows.
    plain.frameRange = { 16.0f, 44.0f };
    juce::Slider slider;

    // Angles far beyond the defaults would point past either end of the strip.
    for (auto* skin : { static_cast<juce::LookAndFeel_V4*> (&green), static_cast<juce::LookAndFeel_V4*> (&plain) })
    {
        // Position 1 between 0 and 20 radians puts the knob at 20; in the next line position 0
        // puts it at -10. Without the clamp these would ask for frames that do not exist.
        const auto high = render (300, 300, [&] (juce::Graphics& g) { skin->drawRotarySlider (g, 0, 0, 300, 300, 1.0f, 0.0f, 20.0f, slider); });
        const auto low = render (300, 300, [&] (juce::Graphics& g) { skin->drawRotarySlider (g, 0, 0, 300, 300, 0.0f, -10.0f, 0.0f, slider); });
        EXPECT_TRUE (samePixels (high, knobfilmstrip::fetch (skin == &green ? 60 : 44)));
        EXPECT_TRUE (samePixels (low, knobfilmstrip::fetch (skin == &green ? 0 : 16)));
    }
}

// The shorter side of 120 x 80 is 80, so the knob must stay within the left 80 x 80 pixels and
// leave the remaining 40 columns blank. The x and y of 20 must not move it.
TEST (FilmstripKnobSkins, KnobFillsTheSquareOfTheShorterSideFromTheCorner)
{
    KnobLookAndFeel skin;
    juce::Slider slider;
    const auto angles = defaultAngles();
    const auto image = render (120, 80, [&] (juce::Graphics& g)
    {
        skin.drawRotarySlider (g, 20, 20, 120, 80, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
    });

    const auto area = opaqueArea (image);
    EXPECT_GE (area.getX(), 0);
    EXPECT_LE (area.getRight(), 80);
    EXPECT_LE (area.getBottom(), 80);
    EXPECT_GT (area.getWidth(), 75);
    EXPECT_TRUE (isBlank (image.getClippedImage ({ 80, 0, 40, 80 })));
}

TEST (FilmstripKnobSkins, GreenRingBoxAndThickness)
{
    GreenKnobLookAndFeel skin;
    juce::Slider slider;
    const auto angles = defaultAngles();
    const auto draw = [&]
    {
        // The picture is 110 high because the ring's stroke reaches down to 100.5, which 100 rows
        // would cut off. The shorter side, and with it the knob, stays at 100.
        return render (100, 110, [&] (juce::Graphics& g)
        {
            skin.drawRotarySlider (g, 0, 0, 100, 110, 0.3f, angles.startAngleRadians, angles.endAngleRadians, slider);
        });
    };

    // Taken before the ring gets a size. Both pictures show the same knob, so the pixels that
    // differ are the ring's alone.
    const auto noRing = draw();
    skin.ringSize = { 100.0f, 100.0f };
    const auto withRing = draw();

    // Box (4, 6, 92, 92) stroked 5 wide: the stroke reaches 2.5 either side.
    EXPECT_EQ (differingArea (noRing, withRing), juce::Rectangle<int> (1, 3, 98, 98));

    // Half-opaque green over the knob on the ring's line, nothing at its centre.
    const auto under = noRing.getPixelAt (50, 6);
    const auto over = withRing.getPixelAt (50, 6);
    // The blend worked out below, half of the old colour plus half of the new, holds only over an
    // opaque pixel.
    ASSERT_EQ (under.getAlpha(), 255);
    EXPECT_NEAR (over.getFloatGreen(), under.getFloatGreen() * 0.5f + 0.5f * (128.0f / 255.0f), 0.02f);
    EXPECT_NEAR (over.getFloatRed(), under.getFloatRed() * 0.5f, 0.02f);
    // The centre of the box is 4 + 46 = 50 across and 6 + 46 = 52 down.
    EXPECT_EQ (noRing.getPixelAt (50, 52), withRing.getPixelAt (50, 52));
}

TEST (FilmstripKnobSkins, BlackRingBoxAndThickness)
{
    KnobLookAndFeel skin;
    juce::Slider slider;
    const auto angles = defaultAngles();
    const auto draw = [&]
    {
        return render (100, 100, [&] (juce::Graphics& g)
        {
            skin.drawRotarySlider (g, 0, 0, 100, 100, 0.3f, angles.startAngleRadians, angles.endAngleRadians, slider);
        });
    };

    const auto noRing = draw();
    skin.drawRing = 1;
    const auto withRing = draw();

    // Box (24, 22.78, 52, 52) stroked 6 wide.
    EXPECT_EQ (differingArea (noRing, withRing), juce::Rectangle<int> (21, 19, 58, 59));
    // Both points lie on the ring's line, at the top and at the left. Unlike the green ring this
    // one is opaque, so nothing of the knob shows through.
    EXPECT_EQ (withRing.getPixelAt (50, 23), juce::Colour (0xff000000));
    EXPECT_EQ (withRing.getPixelAt (24, 49), juce::Colour (0xff000000));
}

TEST (NumberBoxSkin, NumbersAlongTheTravel)
{
    // The number is close to 99 times the position, rounded down: 0.5 gives 49.5 and shows 49. The
    // steps do not fall exactly on multiples of 1/99, as 0.99985 gives 98.985 and must already
    // show 99.
    const std::pair<float, int> table[] = { { 0.0f, 0 }, { 0.0100f, 0 }, { 0.0101f, 1 }, { 0.4945f, 48 }, { 0.4955f, 49 },
                                            { 0.5f, 49 }, { 0.9890f, 97 }, { 0.9905f, 98 }, { 0.9997f, 98 },
                                            { 0.99985f, 99 }, { 1.0f, 99 } };

    for (const auto& [position, number] : table)
    {
        SCOPED_TRACE (position);
        EXPECT_EQ (labelNumber (position), number);
    }

    // Angles that put the knob before its start give a negative number.
    EXPECT_LT (LabelSlider::numberFor (0.0f, 0.0f, 1.0f), 0);
}

TEST (NumberBoxSkin, BoxFillsTheSliderAndOddHeightsSitHalfAUnitHigh)
{
    LabelSlider skin;
    juce::Slider slider;
    const auto angles = defaultAngles();

    // One even and one odd height. At 21 the box runs from -0.5 to 20.5, so the top row is fully
    // covered and the bottom row only by half, which gives an alpha near 128.
    for (int height : { 20, 21 })
    {
        SCOPED_TRACE (height);
        const auto image = render (25, height, [&] (juce::Graphics& g)
        {
            skin.drawRotarySlider (g, 3, 4, 25, height, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
        });

        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::darkgreen);
        EXPECT_EQ (image.getPixelAt (24, 0), juce::Colours::darkgreen);

        const auto bottom = image.getPixelAt (0, height - 1);
        // Dark green has neither red nor blue, so this holds for the half-covered row too, where
        // the full colour cannot be compared.
        EXPECT_EQ (bottom.getRed(), 0);
        EXPECT_EQ (bottom.getBlue(), 0);

        if (height % 2 == 0)
            EXPECT_EQ (bottom.getAlpha(), 255);
        else
            EXPECT_NEAR (bottom.getAlpha(), 128, 2);

        // White digits in the middle.
        bool white = false;
        // One bright pixel is enough. The dark green box has a brightness of about 0.4, so only
        // the digits can pass 0.9.
        for (int y = 0; y < height; ++y)
            for (int x = 5; x < 20; ++x)
                white = white || image.getPixelAt (x, y).getBrightness() > 0.9f;

        EXPECT_TRUE (white);
    }
}

TEST (KnobValueLabels, NumberFromTheSliderValue)
{
    GreenKnobLookAndFeel green;
    ZennetKnobLookAndFeel zennet;
    ZennetKnobLookAndFeel2 zennet2;
    green.showValueLabel = zennet.showValueLabel = zennet2.showValueLabel = true;

    // The rows follow 60 / (1 - value), held between 60 and 1200: 0.25 gives 60 / 0.75 = 80 and
    // 0.9 gives 600. At 1.0 the division has no finite result and the upper limit shows; at -1.0
    // it gives 30 and the lower limit shows.
    const std::pair<double, int> table[] = { { 0.0, 60 }, { 0.25, 80 }, { 0.5, 120 }, { 0.7, 200 }, { 0.9, 600 },
                                             { 0.95, 1200 }, { 1.0, 1200 }, { -1.0, 60 } };

    juce::Slider slider;
    // A slider limits its value to its range, so -1.0 has to lie inside it for the last row to
    // reach the skins.
    slider.setRange (-1.0, 1.0);
    const auto angles = defaultAngles();

    for (const auto& [value, number] : table)
    {
        SCOPED_TRACE (value);
        slider.setValue (value, juce::dontSendNotification);
        // The position stays at 0.5 for all rows, so a changing number can only come from the
        // slider's value. The picture is dropped; the draw matters for the text it leaves in each
        // label.
        render (90, 90, [&] (juce::Graphics& g)
        {
            green.drawRotarySlider (g, 0, 0, 90, 90, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
            zennet.drawRotarySlider (g, 0, 0, 90, 90, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
            zennet2.drawRotarySlider (g, 0, 0, 90, 90, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
        });

        EXPECT_EQ (green.valueLabel.getText(), juce::String (number));
        EXPECT_EQ (zennet.valueLabel.getText(), juce::String (number));
        EXPECT_EQ (zennet2.valueLabel.getText(), juce::String (number));
    }
}

TEST (KnobValueLabels, LabelStaysEmptyWhenOffAndAloneWhileEdited)
{
    GreenKnobLookAndFeel skin;
    juce::Slider slider;
    slider.setValue (0.5, juce::dontSendNotification);
    const auto angles = defaultAngles();
    const auto draw = [&]
    {
        render (90, 90, [&] (juce::Graphics& g)
        {
            skin.drawRotarySlider (g, 0, 0, 90, 90, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
        });
    };

    draw();
    // With the option off a draw must not write the number, although the slider already has a
    // value.
    EXPECT_TRUE (skin.valueLabel.getText().isEmpty());

    skin.showValueLabel = true;
    skin.valueLabel.setText ("typed", juce::dontSendNotification);
    skin.valueLabel.setEditable (true);
    // Opens the label's editor without a click. Label::setText closes an open editor, so a draw
    // that wrote its number now would end the user's typing.
    skin.valueLabel.showEditor();
    ASSERT_TRUE (skin.valueLabel.isBeingEdited());
    draw();
    EXPECT_EQ (skin.valueLabel.getText(), "typed");

    // True discards what the editor holds. The next draw is then free to replace "typed" with 60 /
    // (1 - 0.5) = 120.
    skin.valueLabel.hideEditor (true);
    draw();
    EXPECT_EQ (skin.valueLabel.getText(), "120");
}

TEST (KnobValueLabels, OwnComponentPaintsTheGreenBoxOnlyWhenOn)
{
    GreenKnobLookAndFeel skin;
    EXPECT_EQ (skin.getWidth(), 120);
    EXPECT_EQ (skin.valueLabel.getBounds(), juce::Rectangle<int> (0, 0, 120, 120));

    // Here the skin is painted as a component in its own right, not asked to draw a slider.
    auto off = render (120, 120, [&] (juce::Graphics& g) { skin.paint (g); });
    EXPECT_TRUE (isBlank (off));
    // Read after the painting with the option off: the flag is 1 and the label takes no edits.
    EXPECT_EQ (skin.labelEditDisabled, 1);
    EXPECT_FALSE (skin.valueLabel.isEditable());

    skin.showValueLabel = true;
    auto on = render (120, 120, [&] (juce::Graphics& g) { skin.paint (g); });
    // The pixel is read back without its alpha multiplied in, so green stays at 128 while the
    // alpha of 230 shows a box about 90 percent opaque.
    EXPECT_NEAR (on.getPixelAt (60, 60).getGreen(), 128, 1);
    EXPECT_NEAR (on.getPixelAt (60, 60).getAlpha(), 230, 2);

    KnobLookAndFeel plain;
    EXPECT_EQ (plain.getWidth(), 120);
    EXPECT_TRUE (isBlank (render (120, 120, [&] (juce::Graphics& g) { plain.paint (g); })));
}

//==============================================================================
// What each draw writes into its slider.

namespace
{
    // Filled by position, both in readSettings and in the table of cases, so a change in the order
    // of the fields must be made in all of these places.
    struct SliderSettings
    {
        bool doubleClickEnabled;
        double doubleClickValue;
        double velocitySensitivity;
        int velocityThreshold;
        double velocityOffset;
        bool velocitySwappable;
    };

    SliderSettings readSettings (juce::Slider& slider)
    {
        return { slider.isDoubleClickReturnEnabled(), slider.getDoubleClickReturnValue(), slider.getVelocitySensitivity(), slider.getVelocityThreshold(),
                 slider.getVelocityOffset(), slider.getVelocityModeIsSwappable() };
    }

    // Paints the slider through its look-and-feel, as the framework does.
    void paintSlider (juce::Slider& slider)
    {
        // The snapshot is thrown away. Painting is what makes the slider call its skin, and the
        // skin's writes into the slider are what the tests read afterwards.
        slider.createComponentSnapshot (slider.getLocalBounds());
    }
}

TEST (KnobSkinSettings, EveryDrawWritesTheSkinsSettings)
{
    GreenKnobLookAndFeel green;
    KnobLookAndFeel plain;
    ZennetKnobLookAndFeel zennet;
    ZennetKnobLookAndFeel2 zennet2;
    ZennetKnobLookAndFeel3 zennet3;
    LabelSlider labelSkin;

    // Only these two skins are given a double-click value here. 0.25 and 1.0 are exact as floats,
    // so they compare equal once they are stored as doubles in the slider.
    green.doubleClickEnabled = true;
    green.doubleClickValue = 0.25f;
    plain.doubleClickEnabled = true;
    plain.doubleClickValue = 1.0f;

    const SliderSettings velocity { false, 0.0, 0.01, 0, 0.1, true };

    struct Case
    {
        const char* name;
        juce::LookAndFeel_V4* skin;
        SliderSettings expected;
    };

    const Case cases[] = {
        { "green", &green, { true, 0.25, 0.01, 0, 0.1, true } },
        { "plain", &plain, { true, 1.0, 0.01, 0, 0.1, true } },
        { "zennet", &zennet, velocity },
        { "zennet2", &zennet2, velocity },
        { "zennet3", &zennet3, velocity },
        // The number box leaves double-click and velocity as the panel set them.
        { "number box", &labelSkin, { true, 0.75, 0.5, 3, 0.2, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxLeft);
        // Starting values that differ from what the ring and filmstrip skins write, so a setting
        // that a draw leaves alone shows up. The number box row expects exactly these values back.
        slider.setDoubleClickReturnValue (true, 0.75);
        slider.setVelocityModeParameters (0.5, 3, 0.2, false);
        slider.setBounds (0, 0, 120, 90);
        slider.setLookAndFeel (c.skin);
        // Setting the skin has not moved the text box yet, so the change found below comes from
        // the painting.
        ASSERT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);

        paintSlider (slider);

        // The text box settings are the same for all six skins, the number box included: below the
        // knob, not editable and without size.
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 0);
        EXPECT_EQ (slider.getTextBoxHeight(), 0);

        const auto s = readSettings (slider);
        EXPECT_EQ (s.doubleClickEnabled, c.expected.doubleClickEnabled);
        EXPECT_DOUBLE_EQ (s.doubleClickValue, c.expected.doubleClickValue);
        EXPECT_DOUBLE_EQ (s.velocitySensitivity, c.expected.velocitySensitivity);
        EXPECT_EQ (s.velocityThreshold, c.expected.velocityThreshold);
        EXPECT_DOUBLE_EQ (s.velocityOffset, c.expected.velocityOffset);
        EXPECT_EQ (s.velocitySwappable, c.expected.velocitySwappable);

        // Takes the skin off before the slider goes, so that no component still refers to it when
        // the skins are destroyed.
        slider.setLookAndFeel (nullptr);
    }
}

TEST (KnobSkinSettings, AfterTheFirstDrawTheKnobAreaIsTheWholeSlider)
{
    KnobLookAndFeel skin;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setBounds (0, 0, 90, 90);
    slider.setLookAndFeel (&skin);

    // This first paint still leaves room for the text box below the knob. The draw then shrinks
    // that box to nothing, so only the second snapshot shows the knob over the full 90 x 90.
    paintSlider (slider);
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    // The knob's collar now reaches the slider's bottom rows.
    EXPECT_GT (image.getPixelAt (45, 88).getAlpha(), 0);
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
// Ring knob skins.

namespace
{
    // Direction of the ring's light-grey dot, in degrees clockwise from up.
    double dotDirection (const juce::Image& image, juce::Point<float> centre)
    {
        // Averages the offsets of the bright, nearly opaque pixels from the centre and turns the
        // mean into an angle. The half added to each coordinate measures from the middle of a
        // pixel.
        double sx = 0, sy = 0, n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getAlpha() > 200 && c.getBrightness() > 0.7f)
                {
                    sx += x + 0.5 - centre.x;
                    sy += y + 0.5 - centre.y;
                    n += 1;
                }
            }

        // No bright pixel was found. 1000 is no direction, and after the wrap to a full turn it is
        // still at least 69 degrees away from the directions expected below, so the test fails.
        if (n == 0)
            return 1000.0;

        // Image y grows downwards, hence the minus: an offset straight up gives 0 and one to the
        // right gives 90. One to the left gives -90, which becomes 270.
        auto degrees = std::atan2 (sx / n, -sy / n) * 180.0 / juce::MathConstants<double>::pi;
        return degrees < 0 ? degrees + 360.0 : degrees;
    }
}

TEST (RingKnobSkins, AngleAndDotDirection)
{
    const auto angles = defaultAngles();
    const std::pair<float, float> angleTable[] = { { 0.0f, 3.6049f }, { 0.5f, 6.2282f }, { 1.0f, 8.8515f } };

    for (const auto& [position, angle] : angleTable)
        EXPECT_NEAR (skincommon::knobAngle (position, angles.startAngleRadians, angles.endAngleRadians), angle, 1.0e-4f);

    ZennetKnobLookAndFeel2 skin;
    juce::Slider slider;

    // Seven o'clock, twelve o'clock, five o'clock, travelling over the top.
    const std::pair<float, double> directionTable[] = { { 0.0f, 210.11 }, { 0.5f, 0.41 }, { 1.0f, 150.71 } };

    // Each direction is the knob's angle in degrees plus about 3.56. At the middle, 6.2282 radians
    // are 356.85 degrees, so the dot stands at 360.41, which is 0.41.
    for (const auto& [position, degrees] : directionTable)
    {
        SCOPED_TRACE (position);
        const auto image = render (352, 352, [&] (juce::Graphics& g)
        {
            skin.drawRotarySlider (g, 0, 0, 350, 350, position, angles.startAngleRadians, angles.endAngleRadians, slider);
        });

        // The ring of side 350 starts one pixel in, so its centre is 1 + 175 = 176. The remainder
        // compares the short way round: 359.9 against 0.41 is off by 0.51, not by nearly a full
        // turn.
        const auto difference = std::remainder (dotDirection (image, { 176.0f, 176.0f }) - degrees, 360.0);
        EXPECT_NEAR (difference, 0.0, 3.0);
    }
}

TEST (RingKnobSkins, PicturesSitOnePixelInOnTheShorterSide)
{
    const auto angles = defaultAngles();
    juce::Slider slider;
    ZennetKnobLookAndFeel skin1;
    ZennetKnobLookAndFeel2 skin2;
    ZennetKnobLookAndFeel3 skin3;

    for (auto* skin : { static_cast<juce::LookAndFeel_V4*> (&skin1), static_cast<juce::LookAndFeel_V4*> (&skin2),
                        static_cast<juce::LookAndFeel_V4*> (&skin3) })
    {
        const auto image = render (120, 80, [&] (juce::Graphics& g)
        {
            // The side is 80, the shorter one, and the picture may reach from 1 to 81. The x and y
            // of 30 must have no effect, or the area would end beyond that.
            skin->drawRotarySlider (g, 30, 30, 120, 80, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
        });

        const auto area = opaqueArea (image);
        EXPECT_GE (area.getX(), 1);
        EXPECT_GE (area.getY(), 1);
        EXPECT_LE (area.getRight(), 81);
        EXPECT_LE (area.getBottom(), 81);
        EXPECT_GT (area.getWidth(), 60);
    }

    // The draw leaves its pictures in the skin at the size it used, 80 for the shorter side and
    // not 120.
    EXPECT_EQ (skin2.ringImage.getWidth(), 80);
    EXPECT_EQ (skin1.capImage.getHeight(), 80);

    // The green ring's hole shows what lies behind; the black ring's shows the cap.
    const auto green = render (90, 90, [&] (juce::Graphics& g)
    {
        skin2.drawRotarySlider (g, 0, 0, 88, 88, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
    });
    // With a side of 88 and one pixel of margin the centre is 1 + 44 = 45.
    EXPECT_EQ (green.getPixelAt (45, 45).getAlpha(), 0);

    const auto black = render (90, 90, [&] (juce::Graphics& g)
    {
        skin1.drawRotarySlider (g, 0, 0, 88, 88, 0.5f, angles.startAngleRadians, angles.endAngleRadians, slider);
    });
    EXPECT_EQ (black.getPixelAt (45, 45).getAlpha(), 255);
}

TEST (RingKnobSkins, ComponentSides)
{
    ZennetKnobLookAndFeel skin1;
    ZennetKnobLookAndFeel2 skin2;
    ZennetKnobLookAndFeel3 skin3;
    LabelSlider labelSkin;

    EXPECT_EQ (skin1.getBounds(), juce::Rectangle<int> (0, 0, 90, 90));
    EXPECT_EQ (skin2.valueLabel.getBounds(), juce::Rectangle<int> (0, 0, 90, 90));
    EXPECT_EQ (skin1.valueLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (skin3.getBounds().isEmpty());
    EXPECT_TRUE (labelSkin.getBounds().isEmpty());
    // The pictures are null until a draw makes them, so code that reads them has to draw first.
    EXPECT_TRUE (skin3.ringImage.isNull());
    EXPECT_TRUE (skin1.ringImage.isNull());
}

namespace
{
    // What the black-ring skin must draw: the cap turned by capTurn, then the
    // ring turned by the knob's angle plus 2.75, one pixel in from the corner.
    juce::Image blackRingReference (ZennetKnobLookAndFeel& skin, int side, float angle, float capTurn)
    {
        // Uses the skin's own pictures, so the skin must already have drawn at this side; before
        // that they are null. The two extra pixels leave a margin of one all round.
        return render (side + 2, side + 2, [&] (juce::Graphics& g)
        {
            const auto p = (float) side * 0.5f;
            g.setOrigin (1, 1);
            g.setOpacity (1.0f);
            // The cap goes first so that the ring lies over it. Both turn about the middle of the
            // side, measured from the shifted origin.
            g.drawImageTransformed (skin.capImage, juce::AffineTransform::rotation (capTurn, p, p), false);
            g.drawImageTransformed (skin.ringImage, juce::AffineTransform::rotation (angle + 2.75f, p, p), false);
        });
    }

    // Presses the mouse on a component in a window of its own, as a user does.
    struct ScopedPress
    {
        explicit ScopedPress (juce::Component& c) : component (c)
        {
            // Has to be in place before the next line opens a window.
            testsupport::installLenientXErrorHandler();
            component.addToDesktop (0);
            component.setVisible (true);
            // The peer exists only once the component is on the desktop. If there is none, no
            // press is sent, and the test's own assertion on the mouse button stops it.
            peer = component.getPeer();

            if (peer != nullptr)
                send (juce::ModifierKeys::leftButtonModifier);
        }

        ~ScopedPress()
        {
            // An event with no buttons is the release. It must go out while the window still
            // exists, and it keeps the press from lasting into the next position's first draw.
            if (peer != nullptr)
                send ({});

            component.removeFromDesktop();
        }

        void send (juce::ModifierKeys buttons)
        {
            // The point (10, 10) lies inside the window, so the event reaches the component. It
            // must stay inside for components smaller than the 88 used here.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f }, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }

        juce::Component& component;
        juce::ComponentPeer* peer = nullptr;
    };
}

// The ring turns by the knob's angle plus 2.75; the cap stands still until the
// mouse is held on the knob, and then turns by r x angle x 0.012 on every draw,
// r the skin's next random number.
TEST (RingKnobSkins, TheBlackRingTurnsWithItsOffsetAndTheCapTremblesOnlyWhilePressed)
{
    const auto angles = defaultAngles();
    constexpr int side = 88;

    for (const auto position : { 0.0f, 0.5f, 0.8f })
    {
        SCOPED_TRACE (position);
        ZennetKnobLookAndFeel skin;
        juce::Slider slider;
        // The skin gets its size as arguments, but the window that takes the mouse press gets its
        // size from the slider.
        slider.setSize (side, side);
        const auto a = skincommon::knobAngle (position, angles.startAngleRadians, angles.endAngleRadians);

        auto draw = [&]
        {
            return render (side + 2, side + 2, [&] (juce::Graphics& g)
            {
                skin.drawRotarySlider (g, 0, 0, side, side, position, angles.startAngleRadians, angles.endAngleRadians, slider);
            });
        };

        const auto released = draw();
        // Without a press the cap's turn must be exactly 0. The draw comes first because the
        // reference needs the pictures it leaves in the skin.
        EXPECT_TRUE (samePixels (released, blackRingReference (skin, side, a, 0.0f)));
        // Taking 2.75 off the angle cancels the ring's offset in the reference. That this no
        // longer matches shows that the comparison can see the offset.
        EXPECT_FALSE (samePixels (released, blackRingReference (skin, side, a - 2.75f, 0.0f)));

        ScopedPress press (slider);
        ASSERT_TRUE (slider.isMouseButtonDown());

        // Seeded after the press and right before the draws, so both generators start level. They
        // stay level only if a draw takes exactly one number.
        skin.random.setSeed (1234);
        juce::Random expected (1234);

        for (int repaint = 0; repaint < 3; ++repaint)
        {
            const auto r = expected.nextFloat();
            // The product is made in float, scaled in double and cut back to float, because the
            // pictures must agree pixel for pixel. With r at 0.5 and the knob in the middle, 0.5 x
            // 6.2282 x 0.012 turns the cap by about 0.037 radians, or 2 degrees.
            const auto capTurn = (float) ((double) (r * a) * 0.012);
            EXPECT_TRUE (samePixels (draw(), blackRingReference (skin, side, a, capTurn))) << "repaint " << repaint;
        }
    }
}
