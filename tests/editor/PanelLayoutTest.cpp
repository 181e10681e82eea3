/*
 * Checks where the editor's panel puts its children as the window changes size, against literal
 * rectangles and a second calculation written here. A fixture holds the editor. Its tests open the
 * editor, set a size and read the bounds back at once, since JUCE lays components out inside the
 * resize call. Two tests cover the window itself: its ratio and limits through the constrainer,
 * and shapes forced on it past the constrainer, where the panel is fitted and centred. The last
 * test needs no editor and feeds plain rectangles to the maximum-size calculation.
 */
#include "EditorTestSupport.h"
#include "PanelLayout.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
    using R = juce::Rectangle<int>;

    // Our own reading of the layout table, kept apart from the editor's:
    // centre and size in design units, truncating integer arithmetic.
    R expected (int cx, int cy, int w, int h, int W, int H)
    {
        // Multiply before dividing: 115 / 960 first would truncate to 0. At 1000 x 625 a 115 x 115
        // knob becomes 119 x 119, both from 119.79.
        const int ws = W * w / 960, hs = H * h / 600;
        // The half is taken from the already truncated size, so the order of divisions decides
        // single pixels. Centre 130, 216 at 1000 x 625 gives 135 - 59 = 76 and 225 - 59 = 166.
        return { W * cx / 960 - ws / 2, H * cy / 600 - hs / 2, ws, hs };
    }

    struct Row
    {
        const char* name;
        // Looks the child up in the panel it is handed, so the table holds no pointers into an
        // editor. The lambdas spell out their return type because without it they would return the
        // component by value.
        std::function<juce::Component& (FilterBankGui&)> child;
        int cx, cy, w, h;
        // Written out as literals rather than computed, so a mistake in expected() cannot hide at
        // the design size.
        R at960;   // the table's column at 960 x 600
    };

    std::vector<Row> rows()
    {
        std::vector<Row> r = {
            { "lowPassKnob", [] (FilterBankGui& p) -> juce::Component& { return p.lowPassKnob; }, 130, 216, 115, 115, { 73, 159, 115, 115 } },
            { "highPassKnob", [] (FilterBankGui& p) -> juce::Component& { return p.highPassKnob; }, 841, 216, 115, 115, { 784, 159, 115, 115 } },
            { "wetDryKnob", [] (FilterBankGui& p) -> juce::Component& { return p.wetDryKnob; }, 840, 376, 90, 90, { 795, 331, 90, 90 } },
            { "outputGainKnob", [] (FilterBankGui& p) -> juce::Component& { return p.outputGainKnob; }, 839, 512, 60, 60, { 809, 482, 60, 60 } },
            { "oddEvenSwitch", [] (FilterBankGui& p) -> juce::Component& { return p.oddEvenSwitch; }, 840, 80, 33, 33, { 824, 64, 33, 33 } },
            { "leftDelaySlider", [] (FilterBankGui& p) -> juce::Component& { return p.leftDelaySlider; }, 910, 66, 25, 20, { 898, 56, 25, 20 } },
            { "rightDelaySlider", [] (FilterBankGui& p) -> juce::Component& { return p.rightDelaySlider; }, 910, 90, 25, 20, { 898, 80, 25, 20 } },
            { "presetBar", [] (FilterBankGui& p) -> juce::Component& { return p.presetBar; }, 112, 18, 200, 23, { 12, 7, 200, 23 } },
            { "morphTargetMenu", [] (FilterBankGui& p) -> juce::Component& { return p.morphTargetMenu; }, 130, 470, 140, 20, { 60, 460, 140, 20 } },
            { "morphSlider", [] (FilterBankGui& p) -> juce::Component& { return p.morphSlider; }, 130, 500, 135, 20, { 63, 490, 135, 20 } },
            { "menuButton", [] (FilterBankGui& p) -> juce::Component& { return p.menuButton; }, 923, 20, 22, 22, { 912, 9, 22, 22 } },
            { "aButton", [] (FilterBankGui& p) -> juce::Component& { return p.aButton; }, 110, 370, 30, 30, { 95, 355, 30, 30 } },
            { "aLabel", [] (FilterBankGui& p) -> juce::Component& { return p.aLabel; }, 80, 370, 30, 30, { 65, 355, 30, 30 } },
            { "bButton", [] (FilterBankGui& p) -> juce::Component& { return p.bButton; }, 150, 370, 30, 30, { 135, 355, 30, 30 } },
            { "bLabel", [] (FilterBankGui& p) -> juce::Component& { return p.bLabel; }, 180, 370, 30, 30, { 165, 355, 30, 30 } },
            { "cButton", [] (FilterBankGui& p) -> juce::Component& { return p.cButton; }, 110, 410, 30, 30, { 95, 395, 30, 30 } },
            { "cLabel", [] (FilterBankGui& p) -> juce::Component& { return p.cLabel; }, 80, 410, 30, 30, { 65, 395, 30, 30 } },
            { "randButton", [] (FilterBankGui& p) -> juce::Component& { return p.randButton; }, 150, 410, 30, 30, { 135, 395, 30, 30 } },
            { "randLabel", [] (FilterBankGui& p) -> juce::Component& { return p.randLabel; }, 190, 410, 50, 30, { 165, 395, 50, 30 } },
            { "noiseButton", [] (FilterBankGui& p) -> juce::Component& { return p.noiseButton; }, 925, 525, 30, 30, { 910, 510, 30, 30 } },
            { "bypassSwitch", [] (FilterBankGui& p) -> juce::Component& { return p.bypassSwitch; }, 755, 480, 40, 50, { 735, 455, 40, 50 } },
            { "levelMeter", [] (FilterBankGui& p) -> juce::Component& { return p.levelMeter; }, 45, 370, 40, 100, { 25, 320, 40, 100 } },
            { "aboutPanel", [] (FilterBankGui& p) -> juce::Component& { return p.aboutPanel; }, 480, 300, 400, 250, { 280, 175, 400, 250 } },
        };

        // With knobs 90 wide and high, the literal left and top edges lie 45 before the centres:
        // 305 - 45 = 260, 101 - 45 = 56.
        const int columns[3] = { 305, 482, 660 }, columnX[3] = { 260, 437, 615 };
        const int rowsY[4] = { 101, 238, 375, 512 }, rowTop[4] = { 56, 193, 330, 467 };

        // Bands run down a column before moving to the next: band 6 is column 1, row 2, centred on
        // 482, 375. The lambda must capture band by value, because it is called after the loop has
        // ended.
        for (int band = 0; band < 12; ++band)
            r.push_back ({ "bandKnob", [band] (FilterBankGui& p) -> juce::Component& { return p.bandKnobs[(size_t) band]; },
                           columns[band / 4], rowsY[band % 4], 90, 90, { columnX[band / 4], rowTop[band % 4], 90, 90 } });

        return r;
    }

    // The L/R captions: column centre and knob row, as the caption table gives them.
    const int captionColumn[12] = { 230, 407, 585, 230, 407, 585, 230, 407, 585, 230, 407, 585 };
    // Captions run across the columns, unlike the band knobs, and the second group of three
    // belongs to row 2, not row 1. Caption 3 therefore sits at column centre 230 beside the knob
    // row at 375.
    const int captionRow[12] = { 0, 0, 0, 2, 2, 2, 1, 1, 1, 3, 3, 3 };

    // Follows the knob's top edge and not its centre. For caption 0 at 1000 x 625: kh = 93, top =
    // 105 - 46 = 59, T = 59 + 48.4 cut to 107, and a 25 x 25 label lands at 239 - 12 = 227, 107 -
    // 12 = 95.
    R expectedCaption (int index, int W, int H)
    {
        const int rowsY[4] = { 101, 238, 375, 512 };
        const int kh = H * 90 / 600;
        const int top = H * rowsY[captionRow[index]] / 600 - kh / 2;
        const int lh = H * 24 / 600;
        // Dividing by 1.92 instead of 2 puts the caption's middle slightly below the knob's. The
        // sum stays in float and is truncated once, at the end.
        const int T = (int) ((float) top + (float) kh / 1.92f);
        const int lw = W * 24 / 960;
        return { W * captionColumn[index] / 960 - lw / 2, T - lh / 2, lw, lh };
    }

    // GoogleTest builds a new fixture for each test, so no window size carries over from one test
    // to another.
    class PanelLayoutTest : public ::testing::Test
    {
    protected:
        EditorHolder holder;
    };
}

TEST_F (PanelLayoutTest, EveryChildSitsInItsScaledPlaceAtThreeSizes)
{
    holder.open();

    struct Size { int W, H; };

    // All three sizes are at 1.6, so the panel must fill the editor. 1000 x 625 is no whole
    // multiple of the design, which is where truncation shows.
    for (const auto size : { Size { 960, 600 }, Size { 1000, 625 }, Size { 1920, 1200 } })
    {
        holder.editor->setSize (size.W, size.H);
        auto& panel = holder.panel();
        // Stops the test here, since with a wrong panel size the child comparisons below would
        // mean nothing.
        ASSERT_EQ (panel.getBounds(), R (0, 0, size.W, size.H));

        for (const auto& row : rows())
        {
            const auto want = size.W == 960 ? row.at960 : expected (row.cx, row.cy, row.w, row.h, size.W, size.H);
            EXPECT_EQ (row.child (panel).getBounds(), want) << row.name << " at " << size.W << " x " << size.H;
        }

        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (panel.lrLabels[(size_t) i].getBounds(), expectedCaption (i, size.W, size.H)) << "caption " << i;

        // The font follows the truncated knob height: at 625 high kh is 93, giving 1581 * 0.01 =
        // 15.81, where the untruncated 93.75 would give about 15.94.
        const auto kh = size.H * 90 / 600;
        EXPECT_FLOAT_EQ (panel.captionFont.getHeight(), (float) (kh * 17) * 0.01f);
        EXPECT_FLOAT_EQ (panel.lrLabels[0].getFont().getHeight(), panel.captionFont.getHeight());
        EXPECT_FLOAT_EQ (panel.randLabel.getFont().getHeight(), panel.captionFont.getHeight());
    }
}

// Uses literals at all three sizes, so it still holds if expected() and the editor share the same
// error.
TEST_F (PanelLayoutTest, TheWorkedExamplesOfTheTable)
{
    holder.open();
    auto& panel = holder.panel();

    struct Case
    {
        int W, H;
        // abToggle and abCopy are missing from rows() because they do not follow its centre rule.
        // At 960 abToggle is centred on 230 and 36 wide, which expected() would place at 239 - 18
        // = 221 for width 1000, while 222 is wanted here.
        R lowPass, band0, leftDelay, caption0, presetBar, menu, about, abToggle, abCopy;
        float font, passRing, wetDryRing;
    };

    const Case cases[] = {
        { 960, 600, { 73, 159, 115, 115 }, { 260, 56, 90, 90 }, { 898, 56, 25, 20 }, { 218, 90, 24, 24 }, { 12, 7, 200, 23 },
          { 912, 9, 22, 22 }, { 280, 175, 400, 250 }, { 212, 9, 36, 20 }, { 249, 9, 20, 20 }, 15.3f, 115.0f, 90.0f },
        { 1000, 625, { 76, 166, 119, 119 }, { 271, 59, 93, 93 }, { 934, 58, 26, 20 }, { 227, 95, 25, 25 }, { 12, 7, 208, 23 },
          { 950, 9, 22, 22 }, { 292, 182, 416, 260 }, { 222, 10, 37, 20 }, { 260, 10, 20, 20 }, 15.81f, 119.0f, 93.0f },
        { 1920, 1200, { 145, 317, 230, 230 }, { 520, 112, 180, 180 }, { 1795, 112, 50, 40 }, { 436, 181, 48, 48 }, { 24, 13, 400, 46 },
          { 1824, 18, 44, 44 }, { 560, 350, 800, 500 }, { 424, 19, 72, 40 }, { 498, 19, 40, 40 }, 30.6f, 230.0f, 180.0f },
    };

    for (const auto& c : cases)
    {
        holder.editor->setSize (c.W, c.H);
        // The expectations below carry no message of their own, so this adds the size to whichever
        // one fails.
        SCOPED_TRACE (juce::String (c.W) + " x " + juce::String (c.H));
        EXPECT_EQ (panel.lowPassKnob.getBounds(), c.lowPass);
        EXPECT_EQ (panel.bandKnobs[0].getBounds(), c.band0);
        EXPECT_EQ (panel.leftDelaySlider.getBounds(), c.leftDelay);
        EXPECT_EQ (panel.lrLabels[0].getBounds(), c.caption0);
        EXPECT_EQ (panel.presetBar.getBounds(), c.presetBar);
        EXPECT_EQ (panel.menuButton.getBounds(), c.menu);
        EXPECT_EQ (panel.aboutPanel.getBounds(), c.about);
        EXPECT_EQ (panel.abToggle.getBounds(), c.abToggle);
        EXPECT_EQ (panel.abCopyButton.getBounds(), c.abCopy);
        EXPECT_NEAR (panel.captionFont.getHeight(), c.font, 1.0e-4f);
        // The ring takes the knob's truncated pixel size, 119 and not 119.79 at width 1000, so the
        // whole numbers can be compared exactly.
        EXPECT_EQ (panel.passKnobSkin.ringSize, juce::Point<float> (c.passRing, c.passRing));
        EXPECT_EQ (panel.wetDryKnobSkin.ringSize, juce::Point<float> (c.wetDryRing, c.wetDryRing));
    }

    // The hit areas are invisible, the menu button faint.
    for (auto* b : { &panel.aButton, &panel.bButton, &panel.cButton, &panel.randButton })
        EXPECT_EQ (b->getAlpha(), 0.0f);

    EXPECT_EQ (panel.noiseButton.getAlpha(), 0.0f);
    // JUCE stores a component's alpha in 8 bits; 0.2 is 51 / 255 and so survives the round trip.
    EXPECT_FLOAT_EQ (panel.menuButton.getAlpha(), 0.2f);
}

TEST_F (PanelLayoutTest, TheWindowKeepsItsRatioWithinItsLimits)
{
    auto& editor = holder.open();
    EXPECT_EQ (editor.getWidth(), 960);
    EXPECT_EQ (editor.getHeight(), 600);
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);

    auto* constrainer = editor.getConstrainer();
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);

    // The value depends on the machine's screens, so it is checked only for being positive. It may
    // lie below 960, and jmax then keeps the expected maximum from falling under the minimum.
    const auto maxSize = GrendalAudioProcessorEditor::maximumSizeFromDisplays();
    EXPECT_GT (maxSize, 0);
    EXPECT_EQ (constrainer->getMaximumWidth(), juce::jmax (960, maxSize));

    // The host asks for a size at the ratio: the panel covers the window.
    editor.setSize (1200, 750);
    EXPECT_EQ (holder.panel().getBounds(), R (0, 0, 1200, 750));

    // Through the constrainer (as the corner and the host's resize requests do)
    // a wrong ratio is corrected.
    auto bounds = R (0, 0, 1100, 600);
    // The four flags are top, left, bottom and right, so this is a drag of the lower right corner.
    // The call changes bounds in place, and the 4000 x 4000 limits leave room enough not to
    // interfere. Whole pixels rarely hit 1.6 exactly (1100 / 688 is 1.599), hence the tolerance.
    constrainer->checkBounds (bounds, editor.getBounds(), { 0, 0, 4000, 4000 }, false, false, true, true);
    EXPECT_NEAR ((double) bounds.getWidth() / (double) bounds.getHeight(), 1.6, 0.01);
}

TEST_F (PanelLayoutTest, AnyShapeTheHostGivesKeepsThePanelAtTheRatioCentred)
{
    auto& editor = holder.open();
    // Sizes set through this window reach the editor as given, even 800 x 900, which the
    // constrainer's minimum would not allow.
    HostSizedWindow window (editor);

    // The spare space is halved with truncation: 1100 x 866 leaves 866 - 687 = 179, so y is 89;
    // 1920 x 1147 leaves 85, so x is 42. Truncation alone does not explain the whole shells: 1001
    // * 600 / 960 cuts to 625, yet at 1001 x 626 the panel must keep all 626.
    struct Case { int W, H; R panel; };
    const Case cases[] = {
        { 960, 600, { 0, 0, 960, 600 } },          // at the ratio: the whole shell, as ever
        { 1200, 750, { 0, 0, 1200, 750 } },
        { 1920, 1200, { 0, 0, 1920, 1200 } },
        { 1001, 626, { 0, 0, 1001, 626 } },        // the constrainer's rounding: still whole
        { 1012, 632, { 0, 0, 1012, 632 } },
        { 1100, 866, { 0, 89, 1100, 687 } },       // too tall: full width, 1100 * 600 / 960 high
        { 1920, 1147, { 42, 0, 1835, 1147 } },     // too wide: full height, 1147 * 960 / 600 wide
        { 2400, 700, { 640, 0, 1120, 700 } },
        { 961, 600, { 0, 0, 960, 600 } },          // one pixel too wide
        { 960, 601, { 0, 0, 960, 600 } },          // one pixel too tall
        { 800, 900, { 0, 200, 800, 500 } },        // below the minimum, as a host may still give
    };

    for (const auto& c : cases)
    {
        window.onSize (c.W, c.H);
        // Checked apart from the panel, so that a shell which refused the size is not mistaken for
        // a wrong fit.
        EXPECT_EQ (editor.getBounds(), R (0, 0, c.W, c.H)) << c.W << " x " << c.H;
        EXPECT_EQ (holder.panel().getBounds(), c.panel) << c.W << " x " << c.H;
    }

    // The size policy is untouched: the corner and the host's requests still
    // go through the constrainer at the ratio and its limits.
    EXPECT_TRUE (editor.isResizable());
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), 1.6);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 960);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 600);
}

TEST (PanelLimits, MaximumSizeFromTheDisplaysUnion)
{
    // The result is compared as returned: 800 stays below the 960 minimum, and raising it is left
    // to the constrainer. An area with no height counts as no display, even if it has a width.
    struct Case { R displays; int want; };

    const Case cases[] = {
        { { 0, 0, 1440, 875 }, 1175 },    // one laptop screen: the height term decides
        { { 0, 0, 1920, 2160 }, 1920 },   // two stacked screens: the width decides
        { { 0, 0, 800, 575 }, 800 },      // smaller than the design (JUCE raises it to the minimum)
        { {}, PanelLayout::fallbackMaximumSize },            // no display reported
        { { 0, 0, 1920, 0 }, PanelLayout::fallbackMaximumSize },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PanelLayout::maximumSize (c.displays), c.want) << c.displays.toString();
}
