#include "EditorTestSupport.h"
#include "PanelLayout.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

using namespace editortest;
using namespace skintest;

namespace
{
    // The panel's own pixels (no children), as its paint draws them.
    juce::Image paintPanel (FilterBankGui& panel)
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paint (g);
        return image;
    }

    // The backdrop stretched over the panel, with one picture on it where paint puts it.
    juce::Image expectedFace (int W, int H, const juce::Image& lamp = {}, juce::Rectangle<float> at = {})
    {
        juce::Image image (juce::Image::ARGB, W, H, true);
        juce::Graphics g (image);
        g.drawImage (picture (BinaryData::backdrop_jpg, BinaryData::backdrop_jpgSize),
                     { 0.0f, 0.0f, (float) W, (float) H }, juce::RectanglePlacement::stretchToFit);

        if (lamp.isValid())
            g.drawImage (lamp, at, juce::RectanglePlacement::stretchToFit);

        return image;
    }

    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        return samePixels (a.getClippedImage (area).createCopy(), b.getClippedImage (area).createCopy());
    }

    int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.9f)
                    ++n;

        return n;
    }
}

TEST (PanelRender, TheBackdropCoversThePanelAtEverySize)
{
    EditorHolder holder;
    holder.open();

    for (const auto& size : { std::pair<int, int> { 960, 600 }, { 1920, 1200 }, { 1000, 625 } })
    {
        holder.editor->setSize (size.first, size.second);
        auto& panel = holder.panel();
        const auto drawn = paintPanel (panel);
        const auto want = expectedFace (size.first, size.second);

        // Everywhere but the lamps and the morph bar the face is the backdrop.
        const auto W = size.first, H = size.second;
        EXPECT_TRUE (sameArea (drawn, want, PanelLayout::scaled ({ 480, 150, 960, 300 }, W, H)))
            << W << " " << differingArea (drawn, want).toString();
        EXPECT_TRUE (sameArea (drawn, want, PanelLayout::scaled ({ 550, 450, 600, 300 }, W, H))) << W;
        keepPicture (drawn, "panel_face_" + juce::String (W));
    }
}

TEST (PanelRender, AnyShapeTheHostGivesShowsTheUnstretchedPanelOnADarkMargin)
{
    EditorHolder holder;
    auto& editor = holder.open();
    HostSizedWindow window (editor);

    const auto backdrop = picture (BinaryData::backdrop_jpg, BinaryData::backdrop_jpgSize);
    const auto margin = GrendalAudioProcessorEditor::marginColour;

    // The margin matches the backdrop's dark lower and right edge (its bevel,
    // three pixels at the picture's scale).
    {
        double sum[3] = {};
        int n = 0;

        const auto add = [&] (int x, int y)
        {
            const auto c = backdrop.getPixelAt (x, y);
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
            ++n;
        };

        for (int d = 1; d <= 3; ++d)
        {
            for (int x = 0; x < backdrop.getWidth(); ++x)
                add (x, backdrop.getHeight() - d);

            for (int y = 0; y < backdrop.getHeight(); ++y)
                add (backdrop.getWidth() - d, y);
        }

        const juce::uint8 channels[3] = { margin.getRed(), margin.getGreen(), margin.getBlue() };

        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (sum[i] / n, channels[i], 2.0) << "channel " << i;
    }

    // The first paints act on what the opening left pending (menus, morph):
    // let them, so that every picture below shows the same settled panel.
    holder.snapshot();
    ASSERT_TRUE (testsupport::drainMessages (3));
    holder.snapshot();

    for (const auto& size : { std::pair<int, int> { 1100, 866 }, { 1920, 1147 }, { 2400, 700 } })
    {
        const auto W = size.first, H = size.second;
        window.onSize (W, H);
        const auto panelArea = holder.panel().getBounds();
        const auto shot = holder.snapshot();
        keepPicture (shot, "shell_" + juce::String (W) + "x" + juce::String (H));

        // The panel's pixels are those of a window of the panel's own size,
        // where nothing is stretched. The resize corner stays in the shell's
        // corner; it is left out.
        window.onSize (panelArea.getWidth(), panelArea.getHeight());
        ASSERT_EQ (holder.panel().getBounds(), panelArea.withZeroOrigin());
        const auto reference = holder.snapshot();
        const auto drawn = shot.getClippedImage (panelArea).createCopy();
        const juce::Rectangle<int> corner (panelArea.getWidth() - 18, panelArea.getHeight() - 18, 18, 18);
        int differing = 0;

        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                if (! corner.contains (x, y) && drawn.getPixelAt (x, y) != reference.getPixelAt (x, y))
                    ++differing;

        // Antialiased edges may round differently at another origin: a few
        // scattered pixels. A stretched panel differs almost everywhere.
        EXPECT_LT (differing, reference.getWidth() * reference.getHeight() / 1000) << W << " x " << H;

        // Around it, the margin in its one colour, up to the shell's corner.
        const juce::Rectangle<int> shellCorner (W - 18, H - 18, 18, 18);
        int wrong = 0, marginPixels = 0;

        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (! panelArea.contains (x, y) && ! shellCorner.contains (x, y))
                {
                    ++marginPixels;
                    wrong += shot.getPixelAt (x, y) != margin ? 1 : 0;
                }

        EXPECT_GT (marginPixels, 0) << W << " x " << H;
        EXPECT_EQ (wrong, 0) << W << " x " << H;
    }

    // Back at the ratio there is no margin at all.
    for (const auto& size : { std::pair<int, int> { 960, 600 }, { 1920, 1200 } })
    {
        window.onSize (size.first, size.second);
        EXPECT_EQ (holder.panel().getBounds(), juce::Rectangle<int> (0, 0, size.first, size.second));
        keepPicture (holder.snapshot(), "shell_" + juce::String (size.first) + "x" + juce::String (size.second));
    }
}

TEST (PanelRender, EachLampShowsItsParameter)
{
    EditorHolder holder;
    holder.open();
    auto& panel = holder.panel();
    auto& p = holder.proc();
    const auto lampOn = picture (BinaryData::lamp_on_png, BinaryData::lamp_on_pngSize);
    const auto lampOff = picture (BinaryData::lamp_off_png, BinaryData::lamp_off_pngSize);
    const auto noiseOn = picture (BinaryData::noise_on_png, BinaryData::noise_on_pngSize);

    struct Case { float a, b, c, rand, noise; };

    const Case cases[] = {
        { 1, 0, 0, 0, 0 },
        { 0, 1, 0, 0, 1 },
        { 0, 0, 1, 0, 0 },
        { 0, 0, 0, 1, 1 },
        { 0, 0, 0, 1.0e-6f, 0 },   // any value that is not exactly 0 is lit
    };

    const PanelLayout::DesignRect places[] = { PanelLayout::aButton, PanelLayout::bButton, PanelLayout::cButton,
                                               PanelLayout::randButton, PanelLayout::noiseButton };

    for (const auto& size : { std::pair<int, int> { 960, 600 }, { 1920, 1200 } })
    {
        holder.editor->setSize (size.first, size.second);
        const auto W = size.first, H = size.second;

        for (const auto& c : cases)
        {
            p.valueAButton = c.a;
            p.valueBButton = c.b;
            p.valueCButton = c.c;
            p.valueRandButton = c.rand;
            p.valueFloorNoise = c.noise;
            const auto drawn = paintPanel (panel);
            const float states[] = { c.a, c.b, c.c, c.rand, c.noise };

            for (int lamp = 0; lamp < 5; ++lamp)
            {
                const auto at = PanelLayout::paintedRect (places[lamp], W, H);
                const auto& lit = lamp == 4 ? noiseOn : lampOn;
                const auto want = expectedFace (W, H, states[lamp] != 0.0f ? lit : lampOff, at);
                EXPECT_TRUE (sameArea (drawn, want, at.getSmallestIntegerContainer().expanded (1)))
                    << "lamp " << lamp << " state " << states[lamp] << " at " << W;
            }
        }
    }

    // The A lamp lies exactly over its button.
    holder.editor->setSize (960, 600);
    EXPECT_EQ (PanelLayout::paintedRect (PanelLayout::aButton, 960, 600), juce::Rectangle<float> (95, 355, 30, 30));
    EXPECT_EQ (PanelLayout::paintedRect (PanelLayout::aButton, 1920, 1200), juce::Rectangle<float> (190, 710, 60, 60));
}

TEST (PanelRender, TheCaptionsShowOnlyWhileTheBandsAreSplit)
{
    EditorHolder holder;
    holder.open();
    auto& panel = holder.panel();
    const auto caption = panel.lrLabels[0].getBounds();

    holder.snapshot();   // the first paint shows them
    const auto split = holder.snapshot();
    keepPicture (split, "panel_split");
    EXPECT_GT (brightPixels (split, caption), 10);

    setParameter (holder.proc(), GrendalAudioProcessor::paramToggleButton, 1.0f);
    holder.snapshot();
    const auto summed = holder.snapshot();
    keepPicture (summed, "panel_summed");
    EXPECT_EQ (brightPixels (summed, caption), 0);

    // The delay boxes fade while they do nothing.
    EXPECT_FALSE (samePixels (split.getClippedImage (panel.leftDelaySlider.getBounds()).createCopy(),
                              summed.getClippedImage (panel.leftDelaySlider.getBounds()).createCopy()));
}

TEST (PanelRender, AboutDrawsTheBlurUnderAVeilAndClosingRestoresTheFace)
{
    EditorHolder holder;
    holder.open();
    auto& panel = holder.panel();
    holder.snapshot();
    const auto before = holder.snapshot();

    panel.menuItemChosen (2);
    holder.snapshot();
    const auto open = holder.snapshot();
    keepPicture (open, "panel_about");

    // Outside the about card: the blurred picture darkened by a black veil of 0.2.
    const auto blurred = panel.blurredSnapshot;
    for (const auto pt : { juce::Point<int> (130, 216), juce::Point<int> (840, 500), juce::Point<int> (20, 580) })
    {
        const auto seen = open.getPixelAt (pt.x, pt.y);
        const auto under = blurred.getPixelAt (pt.x, pt.y);
        EXPECT_NEAR (seen.getRed(), under.getRed() * 0.8f, 2.0f) << pt.toString();
        EXPECT_NEAR (seen.getGreen(), under.getGreen() * 0.8f, 2.0f) << pt.toString();
    }

    // No lamp and no morph bar on it: the A lamp's place shows the blur.
    EXPECT_FALSE (sameArea (open, before, panel.aButton.getBounds()));

    panel.aboutPanel.closeButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ("the close button's click", [&] { return panel.aboutPanel.aboutShown == 0; }));
    holder.snapshot();
    const auto closed = holder.snapshot();
    keepPicture (closed, "panel_about_closed");
    EXPECT_TRUE (sameArea (closed, before, { 0, 40, 960, 560 }));
}
