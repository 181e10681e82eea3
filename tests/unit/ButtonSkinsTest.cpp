/*
 * Draws toggle buttons into off-screen images through three button skins and compares the pixels
 * with the embedded pictures. The expected image is built independently of the skin, as the raw
 * picture, a stretched copy or two layers blended in the same order. The lever skins are judged by
 * toggle state and size; the A/B skin also by its mode, copy direction and a clock that the test
 * controls. A skin keeps its pictures and flash timing between draws, so the order of draws,
 * requests and clock changes within a test matters.
 */
#include <gtest/gtest.h>

#include "SkinTestSupport.h"

#include "ABPresetButtonLAF.h"
#include "BlackToggleSwitchLAF.h"
#include "WhiteToggleSwitchLAF.h"

using namespace skintest;

namespace
{
    // Calls the skin directly, so the button needs neither a parent nor an attached look-and-feel.
    // The canvas takes the button's size, which therefore has to be set first.
    juce::Image drawButton (juce::LookAndFeel_V4& skin, juce::ToggleButton& button, bool highlighted = false, bool down = false)
    {
        return render (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
        {
            skin.drawToggleButton (g, button, highlighted, down);
        });
    }

    juce::Image blackOn()    { return picture (BinaryData::lever_black_on_png, BinaryData::lever_black_on_pngSize); }
    juce::Image blackOff()   { return picture (BinaryData::lever_black_off_png, BinaryData::lever_black_off_pngSize); }
}

TEST (SwitchSkins, ToggleStatePicksThePictureWhateverTheFlags)
{
    BlackToggleSwitchLAF black;
    WhiteToggleSwitchLAF white;
    EXPECT_TRUE (black.imageOn.isNull());   // nothing fetched before the first draw
    EXPECT_EQ (black.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));

    struct Case { juce::LookAndFeel_V4* skin; juce::Image on, off; };
    const Case cases[] = {
        { &black, blackOn(), blackOff() },
        { &white, picture (BinaryData::lever_white_on_png, BinaryData::lever_white_on_pngSize),
                  picture (BinaryData::lever_white_off_png, BinaryData::lever_white_off_pngSize) },
    };

    for (const auto& c : cases)
    {
        // The expected pictures hold no caption, so a skin that drew this text would fail the
        // comparison.
        juce::ToggleButton button ("never drawn");
        // At the picture's own size nothing is scaled, and the raw picture can serve as the
        // expected result.
        button.setSize (c.on.getWidth(), c.on.getHeight());
        // A skin that dimmed disabled buttons would no longer match the picture.
        button.setEnabled (false);

        for (bool state : { true, false })
        {
            button.setToggleState (state, juce::dontSendNotification);
            const auto& expected = state ? c.on : c.off;

            // Both flags change together: neither highlighted nor down, then both at once.
            for (bool flag : { false, true })
                EXPECT_TRUE (samePixels (drawButton (*c.skin, button, flag, flag), expected));
        }
    }

    EXPECT_TRUE (black.imageOn.isValid());
    EXPECT_TRUE (black.imageOff.isValid());
}

TEST (SwitchSkins, PictureIsStretchedOverOddSizes)
{
    BlackToggleSwitchLAF skin;
    juce::ToggleButton button;

    // If 230 x 145 doubles the lever's width alone, its own proportions are 115 to 145, the same
    // as 23 to 29. So the first size shrinks evenly, the second widens and the square one
    // distorts. One skin draws all three, so a copy scaled for an earlier size would show.
    for (auto size : { juce::Point<int> (23, 29), juce::Point<int> (230, 145), juce::Point<int> (33, 33) })
    {
        SCOPED_TRACE (size.toString());
        button.setSize (size.x, size.y);
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (samePixels (drawButton (skin, button), stretched (blackOn(), size.x, size.y)));
    }

    // At 230 x 145 the lever is twice as wide as its pixels: the nut spans
    // about twice its own width.
    button.setSize (230, 145);
    const auto wide = opaqueArea (drawButton (skin, button));
    const auto own = opaqueArea (blackOn());
    // A skin that kept the proportions would leave the nut near its own width here and fail.
    EXPECT_NEAR (wide.getWidth(), 2 * own.getWidth(), 3);
    EXPECT_NEAR (wide.getHeight(), own.getHeight(), 1);
}

TEST (SwitchSkins, EmptyButtonDrawsNothingAndSharedSkinDrawsEachState)
{
    BlackToggleSwitchLAF skin;
    juce::ToggleButton a, b;
    a.setSize (0, 40);
    a.setToggleState (true, juce::dontSendNotification);
    // The canvas is 10 pixels wide although the button has no width, so anything drawn in spite of
    // that would leave visible pixels.
    EXPECT_TRUE (isBlank (render (10, 40, [&] (juce::Graphics& g) { skin.drawToggleButton (g, a, false, false); })));

    a.setSize (40, 50);
    b.setSize (40, 50);
    b.setToggleState (false, juce::dontSendNotification);
    // Button a is still on from above. The skin then has to switch pictures for b, so a choice
    // remembered from the previous button would fail.
    EXPECT_TRUE (samePixels (drawButton (skin, a), stretched (blackOn(), 40, 50)));
    EXPECT_TRUE (samePixels (drawButton (skin, b), stretched (blackOff(), 40, 50)));
}

//==============================================================================

namespace
{
    struct FakeClock
    {
        // Measured from the initial blinkStartMs of 0 this is 10000 ms, far past the 300 ms at
        // which the phases tested below end.
        juce::uint32 now = 10000;
        // The lambda refers to this object, so later changes of now reach the skin, and the clock
        // has to stay alive and in place while the skin draws.
        void attach (ABPresetButtonLAF& skin)   { skin.millisecondCounter = [this] { return now; }; }
    };

    juce::Image abPicture (const char* name)
    {
        // getNamedResource fills in size, so it has to run before picture() uses it.
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        return picture (data, size);
    }
}

TEST (ABButtonSkin, SelectorShowsTheActiveSlot)
{
    ABPresetButtonLAF skin;
    skin.skinMode = 0;
    EXPECT_EQ (skin.copyDirection, 0);
    EXPECT_EQ (skin.blinkRequested, 0);
    EXPECT_EQ (skin.blinkStartMs, 0);
    EXPECT_EQ (skin.getWidth(), 20);

    juce::ToggleButton button;
    button.setSize (36, 20);
    button.setToggleState (true, juce::dontSendNotification);
    // On stands for slot A and off for slot B; the flags differ between the two draws as well, yet
    // must not affect the choice.
    EXPECT_TRUE (samePixels (drawButton (skin, button, true, true), stretched (abPicture ("ab_select_a_png"), 36, 20)));
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (samePixels (drawButton (skin, button), stretched (abPicture ("ab_select_b_png"), 36, 20)));
}

TEST (ABButtonSkin, CopyFlashPhasesByElapsedTime)
{
    ABPresetButtonLAF skin;
    FakeClock clock;
    clock.attach (skin);
    skin.skinMode = 2;

    juce::ToggleButton button;
    // The expected layers are drawn unscaled at the origin, so the button has to match the
    // pictures' own size.
    button.setSize (54, 54);
    button.setToggleState (true, juce::dontSendNotification);

    // The toggle state's picture lies under the flash picture (only their
    // anti-aliased corners let that show).
    const auto over = [] (const juce::Image& base, const juce::Image& flash)
    {
        return render (54, 54, [&] (juce::Graphics& g)
        {
            g.drawImageAt (base, 0, 0);
            g.drawImageAt (flash, 0, 0);
        });
    };
    // The lit picture is blended twice on purpose: a half-opaque corner pixel ends at 0.5 + 0.5 x
    // 0.5 = 0.75 opacity, which a single layer would not match.
    const auto lit = over (abPicture ("ab_copy_b_lit_png"), abPicture ("ab_copy_b_lit_png"));
    const auto unlit = over (abPicture ("ab_copy_b_lit_png"), abPicture ("ab_copy_b_unlit_png"));

    // Before any flash: unlit, whatever the toggle state.
    EXPECT_TRUE (samePixels (drawButton (skin, button), unlit));

    skin.blinkRequested = 1;
    clock.now = 20000;   // the flash starts at the first draw, not at the request

    // Elapsed milliseconds and whether the light is on: lit for 0 to 99, unlit for 100 to 199, lit
    // for 200 to 299, then unlit for good. The pairs sit on both sides of the changes.
    const std::pair<juce::uint32, bool> phases[] = { { 0, true }, { 99, true }, { 100, false }, { 199, false },
                                                     { 200, true }, { 299, true }, { 300, false }, { 5000, false } };

    for (const auto& [elapsed, shouldBeLit] : phases)
    {
        SCOPED_TRACE (elapsed);
        // The row with 0 has to come first, because its draw consumes the request and fixes the
        // start at 20000. Starting with 99 would fix it at 20099 and shift every later phase.
        clock.now = 20000 + elapsed;
        EXPECT_TRUE (samePixels (drawButton (skin, button), shouldBeLit ? lit : unlit));
        EXPECT_EQ (skin.blinkStartMs, 20000);
        EXPECT_EQ (skin.blinkRequested, 0);
    }

    // A request while a flash runs restarts it from 0 ms at the next draw;
    // two requests before a draw start it once.
    skin.blinkRequested = 1;
    clock.now = 30000;
    // The image is not needed; this draw starts the flash at 30000. At 30150 that flash would be
    // in its unlit phase, so a lit picture there proves the restart.
    drawButton (skin, button);
    clock.now = 30150;
    skin.blinkRequested = 1;
    skin.blinkRequested = 1;
    EXPECT_TRUE (samePixels (drawButton (skin, button), lit));
    EXPECT_EQ (skin.blinkStartMs, 30150);
    // 110 ms after the restart is unlit, whereas 260 ms after the old start would be lit. The next
    // step, 210 ms against 360 ms, tells them apart the other way round.
    clock.now = 30260;
    EXPECT_TRUE (samePixels (drawButton (skin, button), unlit));
    clock.now = 30360;
    EXPECT_TRUE (samePixels (drawButton (skin, button), lit));
}

TEST (ABButtonSkin, CopyDirectionAndUnknownModes)
{
    FakeClock clock;
    juce::ToggleButton button;
    button.setSize (20, 20);

    ABPresetButtonLAF toA;
    clock.attach (toA);
    toA.skinMode = 2;
    toA.copyDirection = 1;
    // The button is off here, so the lower layer is the unlit picture too, unlike in the flash
    // test, where the button is on.
    const auto unlitTwice = render (20, 20, [] (juce::Graphics& g)
    {
        const auto unlit = abPicture ("ab_copy_a_unlit_png");
        g.drawImage (unlit, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::RectanglePlacement::stretchToFit);
        g.drawImage (unlit, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::RectanglePlacement::stretchToFit);
    });
    EXPECT_TRUE (samePixels (drawButton (toA, button), unlitTwice));

    // Another direction keeps the pictures of the previous draw...
    toA.copyDirection = 7;
    EXPECT_TRUE (samePixels (drawButton (toA, button), unlitTwice));

    // ...and on a fresh skin draws nothing; so does an unknown look.
    ABPresetButtonLAF fresh;
    clock.attach (fresh);
    fresh.skinMode = 2;
    fresh.copyDirection = 5;
    EXPECT_TRUE (isBlank (drawButton (fresh, button)));

    ABPresetButtonLAF noLook;
    clock.attach (noLook);
    noLook.skinMode = 1;
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (drawButton (noLook, button)));
    // An unknown mode must not even load a picture, although the button is on.
    EXPECT_TRUE (noLook.imageOn.isNull());
}

TEST (ABButtonSkin, DrawsThroughTheButtonsOwnPaint)
{
    ABPresetButtonLAF skin;
    skin.skinMode = 0;
    juce::ToggleButton button ("A/B");
    // The snapshot is compared with the unstretched picture, so these bounds have to equal its
    // size.
    button.setBounds (0, 0, 50, 33);
    button.setLookAndFeel (&skin);
    button.setToggleState (true, juce::dontSendNotification);

    const auto snapshot = button.createComponentSnapshot (button.getLocalBounds());
    // The snapshot's pixel format can differ from that of the picture, hence the conversion before
    // comparing.
    EXPECT_TRUE (samePixels (snapshot.convertedToFormat (juce::Image::ARGB), abPicture ("ab_select_a_png")));
    // The button does not own the skin; detaching it leaves no reference behind when the two are
    // destroyed.
    button.setLookAndFeel (nullptr);
}
