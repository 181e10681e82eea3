/*
 * Draws the editor's smaller parts into off-screen images and checks them by reading pixels back:
 * menu rows and boxes, the level meter, the about panel and the preset bar. Look-and-feel methods
 * and the bar's paint are called directly on a Graphics, while whole components go through
 * createComponentSnapshot. Layout is checked by setting a size and comparing child bounds with
 * tables of expected rectangles. The meter keeps state from one paint to the next, so its tests
 * depend on the order of paints and on a clock that they move by hand. The processor-based tests
 * set up the shared documents before they create a processor.
 */
#include "ArgumentListOpener.h"
#include "EditorTestSupport.h"
#include "MSLevelMeter.h"
#include "MenuDrawing.h"
#include "Morphing.h"
#include "VersionWindowGui.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace skintest;

namespace
{
    juce::Colour pixel (const juce::Image& image, int x, int y)    { return image.getPixelAt (x, y); }

    // Right and bottom edges are exclusive, so an empty area gives 0. Parts of the area outside
    // the image are harmless: getPixelAt returns transparent black there, and that goes through
    // the test like any other pixel.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    ++n;

        return n;
    }
}

//==============================================================================
// Menu looks

TEST (MenuLooks, PopupRowsUseTheFullRowHeightAndANarrowerTickColumn)
{
    MyLookAndFeel look;
    const juce::Rectangle<int> row (0, 0, 140, 21);
    const auto drawn = render (140, 21, [&] (juce::Graphics& g)
    {
        look.drawPopupMenuItem (g, row, false, true, false, true, false, "Bravo", {}, nullptr, nullptr);
    });

    // The same row by hand: a 17-pixel font (the limit is 19, not 19 / 1.3),
    // the text after a column of round (19) - 5 = 14 pixels.
    const auto expected = render (140, 21, [&] (juce::Graphics& g)
    {
        // In numbers: the 140 x 21 row shrinks to 138 x 19, then loses jmin (5, 7) = 5 at each
        // side, leaving x = 6 to 134. The tick column takes 6 to 20 and the right margin 3, so the
        // text gets 20 to 131.
        auto r = row.reduced (1);
        r.reduce (juce::jmin (5, 140 / 20), 0);
        g.setColour (look.findColour (juce::PopupMenu::textColourId));
        auto font = look.getPopupMenuFont();
        // A failing ASSERT returns from this lambda only, not from the test, which then goes on to
        // compare a picture without tick or text.
        ASSERT_FLOAT_EQ (font.getHeight(), 17.0f);
        g.setFont (font);
        const auto iconArea = r.removeFromLeft (14).toFloat();
        const auto tick = look.getTickShape (1.0f);
        // A fifth of 14, that is 2.8, comes off each side, so the tick has 8.4 pixels of width to
        // fit into; the final true keeps its proportions.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
        r.removeFromRight (3);
        g.drawFittedText ("Bravo", r, juce::Justification::centredLeft, 1);
    });

    keepPicture (drawn, "menu_row");
    EXPECT_TRUE (samePixels (drawn, expected));

    // Both looks draw rows alike.
    MorphingLookAndFeel morphLook;
    const auto morphRow = render (140, 21, [&] (juce::Graphics& g)
    {
        morphLook.drawPopupMenuItem (g, row, false, true, false, true, false, "Bravo", {}, nullptr, nullptr);
    });
    EXPECT_TRUE (samePixels (drawn, morphRow));
}

TEST (MenuLooks, BoxesRunSquareIntoTheRightEdgeWithTheArrowInside)
{
    juce::ComboBox box;
    box.setSize (140, 20);

    MyLookAndFeel presetLook;
    presetLook.setColour (juce::ComboBox::backgroundColourId, juce::Colours::green);
    presetLook.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    box.setLookAndFeel (&presetLook);
    // The four zeros are the button rectangle; width, height and the box itself are all the look
    // gets to work with.
    const auto preset = render (140, 20, [&] (juce::Graphics& g) { presetLook.drawComboBox (g, 140, 20, false, 0, 0, 0, 0, box); });

    MorphingLookAndFeel morphLook;
    // Blue appears nowhere in the expected pixels, so a look that began to read these two colours
    // from the table would fail at once.
    morphLook.setColour (juce::ComboBox::backgroundColourId, juce::Colours::blue);
    morphLook.setColour (juce::ComboBox::outlineColourId, juce::Colours::blue);
    morphLook.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    box.setLookAndFeel (&morphLook);
    const auto morph = render (140, 20, [&] (juce::Graphics& g) { morphLook.drawComboBox (g, 140, 20, false, 0, 0, 0, 0, box); });

    keepPicture (preset, "menu_box_preset");
    keepPicture (morph, "menu_box_morph");

    // (60, 4) lies in plain fill, well left of the arrow and clear of the outline.
    EXPECT_EQ (pixel (preset, 60, 4), juce::Colours::green);
    EXPECT_EQ (pixel (morph, 60, 4), juce::Colours::darkorange);   // whatever the colour table says
    EXPECT_EQ (pixel (morph, 60, 0), juce::Colours::darkorange);

    // The right end lies outside: no outline there, the fill runs to the edge,
    // while the left end has its outline and rounded corners.
    EXPECT_EQ (pixel (preset, 139, 10).withAlpha ((juce::uint8) 255), juce::Colours::green);
    EXPECT_GT (pixel (preset, 139, 10).getAlpha(), 250);
    EXPECT_NE (pixel (preset, 0, 10), juce::Colours::green);
    EXPECT_LT (pixel (morph, 0, 0).getAlpha(), 255);

    // The arrow runs (118, 8) - (125, 13) - (132, 8), white at alpha 0.9.
    for (auto p : { juce::Point<int> (119, 8), juce::Point<int> (125, 12), juce::Point<int> (131, 8) })
        EXPECT_GT (pixel (morph, p.x, p.y).getGreen(), 0xd0) << p.toString();

    EXPECT_EQ (pixel (morph, 112, 8), juce::Colours::darkorange);

    // A disabled box dims only its arrow.
    box.setEnabled (false);
    const auto disabled = render (140, 20, [&] (juce::Graphics& g) { morphLook.drawComboBox (g, 140, 20, false, 0, 0, 0, 0, box); });
    // Where white fully covers the pixel, green stays under 208 only if its alpha is below about
    // 0.59, since 140 + 115 * 0.59 is about 208.
    EXPECT_LT (pixel (disabled, 125, 12).getGreen(), 0xd0);
    EXPECT_EQ (pixel (disabled, 60, 4), juce::Colours::darkorange);
    // The box was declared first and so outlives both looks. It must drop its pointer here,
    // because JUCE expects no component to use a look-and-feel that is being destroyed.
    box.setLookAndFeel (nullptr);
}

//==============================================================================
// Level meter

namespace
{
    // The meter where the panel puts it at its design size: 40 x 100 at x = 25.
    struct PlacedMeter
    {
        PlacedMeter (int channels)
        {
            parent.setSize (200, 200);
            parent.addAndMakeVisible (meter);
            meter.setBounds (25, 20, 40, 100);
            meter.channelCount = channels;
            // The meter reads the time from this object's own now through the captured this, so a
            // PlacedMeter has to stay where it was built. Tests let time pass by adding to now,
            // without sleeping.
            meter.millisecondCounter = [this] { return now; };
        }

        // Each call is one real paint and changes what the meter remembers, so an extra call can
        // alter the next result. The default peaks of -60 lie far below the clip threshold and
        // light nothing.
        juce::Image paint (float levelL, float levelR, float peakL = -60.0f, float peakR = -60.0f)
        {
            meter.levelL = levelL;
            meter.levelR = levelR;
            meter.peakL = peakL;
            meter.peakR = peakR;
            return meter.createComponentSnapshot (meter.getLocalBounds());
        }

        // Declared before the meter so that it is destroyed after it; the meter's Component
        // destructor still has a live parent to detach from.
        juce::Component parent;
        MSLevelMeter meter;
        juce::uint32 now = 100000;
    };

    // The drawn bar's height in a column (pixels that are neither black nor grey).
    int barHeight (const juce::Image& image, int x)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (x, y);

            // The alpha test is needed because an unpainted pixel is transparent black, which is
            // not equal to opaque black and would otherwise count as bar.
            if (c != juce::Colours::black && c != juce::Colours::darkgrey && c.getAlpha() == 255)
                ++n;
        }

        return n;
    }
}

TEST (LevelMeter, BarsFollowTheLevelInDecibels)
{
    // Left bar from x = 2, right bar from x = (int) (25 - 2.8) = 22, each 16 wide.
    struct Case { float level; int height; };
    // One pixel stands for one decibel over the 100-pixel height, so the bar is 100 + level: -75
    // gives 25. At -1 and 3 the sum would be 99 and 103, yet 0 is expected, as no bar is drawn
    // from -1 upwards.
    const Case cases[] = { { -50.0f, 50 }, { -75.0f, 25 }, { -10.0f, 90 }, { -1.0f, 0 }, { -100.0f, 0 }, { 3.0f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        // A fresh meter for each case, since a remembered level from the case before could
        // suppress the bar.
        PlacedMeter placed (2);
        const auto image = placed.paint (c.level, c.level);
        keepPicture (image, "meter_" + juce::String (c.level));

        // Columns 8 and 30 fall inside the bars, which cover 2 to 17 and 22 to 37.
        EXPECT_EQ (barHeight (image, 8), c.height);
        EXPECT_EQ (barHeight (image, 30), c.height);
        EXPECT_EQ (pixel (image, 1, 50), juce::Colours::darkgrey);
        EXPECT_EQ (pixel (image, 39, 50), juce::Colours::darkgrey);   // stereo: all grey

        // Unchanged levels: the next paint shows the black backgrounds only.
        const auto again = placed.paint (c.level, c.level);
        EXPECT_EQ (barHeight (again, 8), 0);
        EXPECT_EQ (pixel (again, 8, 99), juce::Colours::black);
    }

    // Green from 0.8 of the height down, orange-red towards the top.
    PlacedMeter placed (2);
    // A level of -5 gives a bar 95 high, rows 5 to 99. Row 7 is thus just below its top, and row
    // 95 lies in the green part that starts at row 80.
    const auto image = placed.paint (-5.0f, -5.0f);
    EXPECT_EQ (pixel (image, 8, 95), juce::Colours::green);
    EXPECT_GT (pixel (image, 8, 7).getRed(), 0xe0);
}

TEST (LevelMeter, ClipIndicationLightsAtMinusOneAndClearsTogether)
{
    PlacedMeter placed (2);
    // Only the right peak, -0.5, is above the threshold of -1. Every paint in this test uses a new
    // level, because an unchanged one would leave the bar undrawn.
    auto image = placed.paint (-20.0f, -20.0f, -30.0f, -0.5f);
    keepPicture (image, "meter_clip_right");

    // Only the right channel: its bar area turns red over grey, the left bar stays.
    EXPECT_EQ (placed.meter.clipR, 1);
    EXPECT_EQ (placed.meter.clipL, 0);
    EXPECT_GT (pixel (image, 30, 5).getRed(), 0x90);
    EXPECT_LT (pixel (image, 30, 5).getGreen(), 0x20);
    EXPECT_EQ (barHeight (image, 8), 80);

    placed.now += 200;
    // A left peak of exactly -1 must light the indication, so the threshold is inclusive. The left
    // bar is still drawn in this paint, which makes 100200 its last drawing time.
    image = placed.paint (-21.0f, -21.0f, -1.0f, -30.0f);
    EXPECT_EQ (placed.meter.clipL, 1);

    // Both go out at the first paint more than 300 ms after the left bar was
    // last drawn (while its indication is lit, it is not drawn).
    placed.now += 300;
    // The clock now reads 100500, exactly 300 ms after 100200, which is not yet enough. The right
    // indication is already 500 ms old and still lit, so its own age does not count. The peaks are
    // back at -60 and relight nothing.
    image = placed.paint (-22.0f, -22.0f);
    EXPECT_EQ (placed.meter.clipL, 1);
    EXPECT_EQ (placed.meter.clipR, 1);

    placed.now += 1;
    // At 100501 the gap is 301 ms, and both flags clear in the same paint.
    image = placed.paint (-23.0f, -23.0f);
    EXPECT_EQ (placed.meter.clipL, 0);
    EXPECT_EQ (placed.meter.clipR, 0);
}

TEST (LevelMeter, MonoInputGreysTheLeftHalfAndNeverShowsTheRightClip)
{
    PlacedMeter placed (1);
    const auto image = placed.paint (-50.0f, -50.0f, -30.0f, 0.0f);
    keepPicture (image, "meter_mono");

    EXPECT_EQ (pixel (image, 1, 50), juce::Colours::darkgrey);
    EXPECT_EQ (pixel (image, 39, 50).getAlpha(), 0);   // right half not grey
    // The flag is set for mono input as well; only its drawing is left out.
    EXPECT_EQ (placed.meter.clipR, 1);
    // At -50 a bar reaches up to row 50 only, so red in row 5 could come from nothing but the clip
    // indication.
    EXPECT_LT (pixel (image, 30, 5).getRed(), 0x40);   // no red over the right bar
    EXPECT_EQ (barHeight (image, 8), 50);
}

//==============================================================================
// About panel

namespace
{
    struct AboutFixture
    {
        AboutFixture() : processor (std::make_unique<GrendalAudioProcessor>()), about (*processor) {}

        // Member order matters: the documents must exist before the processor is built and outlast
        // it, and the panel, which is given the processor, must be destroyed before it.
        testsupport::ScopedSharedDocuments documents;
        std::unique_ptr<GrendalAudioProcessor> processor;
        VersionWindowGui about;
    };
}

TEST (AboutPanel, CardAtTwoSizes)
{
    AboutFixture f;
    EXPECT_EQ (f.about.getWidth(), 400);
    EXPECT_EQ (f.about.aboutShown, 0);
    EXPECT_EQ (f.about.aboutShownPrev, -1);

    struct Case { int w, h; juce::Rectangle<int> link, close; };
    // The rectangles are fractions of the panel, rounded to the nearest pixel. The link starts at
    // three quarters of the height: 187.5 becomes 188 at 250, and exactly 375 at 500.
    const Case cases[] = {
        { 400, 250, { 80, 188, 240, 25 }, { 370, 1, 28, 30 } },
        { 800, 500, { 160, 375, 480, 50 }, { 740, 2, 56, 60 } },
    };

    for (const auto& c : cases)
    {
        f.about.setSize (c.w, c.h);
        EXPECT_EQ (f.about.websiteLink.getBounds(), c.link);
        EXPECT_EQ (f.about.closeButton.getBounds(), c.close);

        const auto image = f.about.createComponentSnapshot (f.about.getLocalBounds());
        keepPicture (image, "about_" + juce::String (c.w));

        // A black veil at 80 % over nothing, white lettering in the middle.
        EXPECT_EQ (pixel (image, 5, c.h / 2).getAlpha(), 204);
        const auto textArea = juce::Rectangle<int> (c.w / 5, c.h / 4, c.w * 3 / 5, c.h / 2);
        const auto white = countPixels (image, textArea, [] (juce::Colour p) { return p.getBrightness() > 0.9f; });
        // The threshold grows with the area, as the lettering does: 250 pixels at 400 x 250 and
        // 1000 at 800 x 500.
        EXPECT_GT (white, c.w * c.h / 400);

        // Three lines: lettering in the top, middle and bottom third of the block.
        const auto lineHeight = (float) c.h * 17.0f / 250.0f;
        for (int line = -1; line <= 1; ++line)
        {
            const auto centre = (float) c.h * 0.5f + (float) line * lineHeight;
            // Each band covers only the middle 60 % of its line, so neighbours leave a gap. At
            // height 250 the lines are 17 apart and the bands start at rows 102, 119 and 136, each
            // 10 high, clear of the link at 188.
            const juce::Rectangle<int> band (0, (int) (centre - lineHeight * 0.3f), c.w, (int) (lineHeight * 0.6f));
            EXPECT_GT (countPixels (image, band, [] (juce::Colour p) { return p.getBrightness() > 0.9f; }), 10) << line;
        }
    }
}

TEST (AboutPanel, FontFallsBackToAFaceWithGlyphs)
{
    const auto font = VersionWindowGui::getAboutFont (17.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
    EXPECT_GT (font.getStringWidthFloat ("Kerrow Qam"), 40.0f);

    // A width can come from blank advances alone, so the letter must also yield an actual outline.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "K", 0.0f, 20.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());
}

TEST (AboutPanel, CloseHidesItAndTheLinkOpensTheAddressWithoutAShell)
{
    AboutFixture f;
    f.about.setVisible (true);
    // Set by hand because the panel starts at 0, where a missing reset on closing would go
    // unnoticed.
    f.about.aboutShown = 1;

    f.about.closeButton.onClick();
    EXPECT_FALSE (f.about.isVisible());
    EXPECT_EQ (f.about.aboutShown, 0);

    juce::StringArray launched;
    // The stub records the arguments and reports success, so no browser starts. The lookup below
    // returns a fixed path, which keeps the result independent of what is installed on the
    // machine.
    ArgumentListOpener::ScopedLauncher stub ([&] (const juce::StringArray& args) { launched = args; return true; });
    ArgumentListOpener::ScopedLookup lookup ([] { return juce::File ("/usr/bin/xdg-open"); });

    f.about.websiteLink.triggerClick();
    // triggerClick only posts a message, so the launch happens once the message loop has run.
    ASSERT_TRUE (testsupport::pumpUntil ("the link's click", [&] { return ! launched.isEmpty(); }));

    // Joining with a bar shows the argument boundaries: the program and the whole address must
    // arrive as two separate entries, not as one command line.
    EXPECT_EQ (launched.joinIntoString ("|"), "/usr/bin/xdg-open|" + VersionWindowGui::getWebsiteAddress());
    EXPECT_EQ (f.about.websiteLink.getButtonText(), VersionWindowGui::getWebsiteText());
    EXPECT_FALSE (VersionWindowGui::getWebsiteText().contains ("/"));
}

//==============================================================================
// Preset bar pictures and layout

TEST (PresetBarLayout, ButtonsAndMenuAtTheDesignSizes)
{
    testsupport::ScopedSharedDocuments documents;
    GrendalAudioProcessor processor;
    PresetManagerGui bar (processor);

    struct Case { int w, h; juce::Rectangle<int> save, saveAs, next, previous, menu; };
    // The buttons are 1.1 times the bar's height, 22 for 20 and 25 for 23, and so hang over its
    // lower edge, while the menu keeps the bar's own height. At 200 wide the menu starts at 45,
    // one pixel after the previous button ends, and meets the next button at 156.
    const Case cases[] = {
        { 180, 20, { 0, 0, 22, 22 }, { 158, 0, 22, 22 }, { 140, 0, 18, 22 }, { 22, 0, 18, 22 }, { 40, 0, 100, 20 } },
        { 200, 23, { 0, 0, 24, 25 }, { 176, 0, 24, 25 }, { 156, 0, 20, 25 }, { 24, 0, 20, 25 }, { 45, 0, 111, 23 } },
    };

    for (const auto& c : cases)
    {
        bar.setSize (c.w, c.h);
        EXPECT_EQ (bar.saveButton.getBounds(), c.save);
        EXPECT_EQ (bar.saveAsButton.getBounds(), c.saveAs);
        EXPECT_EQ (bar.nextButton.getBounds(), c.next);
        EXPECT_EQ (bar.previousButton.getBounds(), c.previous);
        EXPECT_EQ (bar.presetCombo.getBounds(), c.menu);
        // The button itself is fully transparent; the visible pictures come from the bar's own
        // paint, which the next test calls directly.
        EXPECT_EQ (bar.saveButton.getAlpha(), 0.0f);
        EXPECT_EQ (bar.presetCombo.getAlpha(), 1.0f);
    }
}

TEST (PresetBarLayout, EveryVisiblePixelOfThePicturesLiesInsideTheBar)
{
    testsupport::ScopedSharedDocuments documents;
    GrendalAudioProcessor processor;
    PresetManagerGui bar (processor);

    // Each picture is stretched over a rectangle 1.1 times the bar's height
    // from its top edge: its opaque part must end within the bar.
    const std::pair<juce::Image, const char*> pictures[] = {
        { bar.saveImage, "save" }, { bar.saveAsImage, "save as" }, { bar.nextImage, "next" }, { bar.previousImage, "previous" },
    };

    for (const auto& [image, name] : pictures)
    {
        SCOPED_TRACE (name);
        const auto opaque = opaqueArea (image);
        ASSERT_FALSE (opaque.isEmpty());
        // 20 / 22 is the bar's height over the stretched picture's height. In the 51-pixel save
        // picture the opaque part must therefore end at row 46 or above.
        EXPECT_LE ((float) opaque.getBottom() / (float) image.getHeight(), 20.0f / 22.0f);
        EXPECT_GT (opaque.getHeight(), image.getHeight() * 3 / 4);   // and still fills the bar
    }

    EXPECT_EQ (bar.saveImage.getWidth(), 52);
    EXPECT_EQ (bar.saveImage.getHeight(), 51);
    EXPECT_EQ (bar.saveAsImage.getWidth(), 51);
    EXPECT_EQ (bar.redDotImage.getWidth(), 50);
    EXPECT_EQ (bar.nextImage.getWidth(), 13);
    EXPECT_EQ (bar.nextImage.getHeight(), 22);

    // Painted at the smallest and the largest sizes the panel gives it, into
    // an image twice its height: nothing is drawn below the bar, and the
    // floppies reach close to its bottom edge.
    bar.setRedDotState (1);

    for (auto size : { juce::Point<int> (180, 20), juce::Point<int> (200, 23), juce::Point<int> (400, 46) })
    {
        bar.setSize (size.x, size.y);
        // Calling paint directly avoids the clipping to the component's bounds that a snapshot
        // applies, so anything drawn too low shows up in the lower half. Child components are not
        // painted this way, leaving only the bar's own drawing.
        const auto image = render (size.x, size.y * 2, [&] (juce::Graphics& g) { bar.paint (g); });
        keepPicture (image, "preset_bar_pictures_" + juce::String (size.x), true);
        keepPicture (bar.createComponentSnapshot (bar.getLocalBounds()), "preset_bar_" + juce::String (size.x), true);

        const auto drawn = opaqueArea (image);
        EXPECT_LE (drawn.getBottom(), size.y) << size.toString();
        EXPECT_GE (drawn.getBottom(), size.y - 2) << size.toString();
        // The pictures have to reach both ends of the bar, without a margin at either side.
        EXPECT_EQ (drawn.getX(), 0);
        EXPECT_EQ (drawn.getRight(), size.x);
    }
}
