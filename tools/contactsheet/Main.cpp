// Draws every control skin at several positions and states, through real
// sliders and buttons, onto one sheet over the panel's backdrop, and writes it
// as a PNG. A tool for looking, not a test.

#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>

#include "ABPresetButtonLAF.h"
#include "BlackToggleSwitchLAF.h"
#include "GreenKnobLookAndFeel.h"
#include "KnobLookAndFeel.h"
#include "LabelSlider.h"
#include "WhiteToggleSwitchLAF.h"
#include "ZennetKnobLookAndFeel.h"
#include "ZennetKnobLookAndFeel2.h"
#include "ZennetKnobLookAndFeel3.h"

#include <cstdlib>
#include <iostream>

namespace
{
    // The largest control drawn is 115 x 120, so it fits a cell of 130; with the caption strip
    // below, rows repeat every 148 pixels.
    constexpr int cell = 130, labelHeight = 18, margin = 10;
    // Slider values in the 0 to 1 range set on each slider. Both loops that read this table count
    // to 5, so its length and theirs must change together.
    const float positions[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    // The image and a cursor that moves down it. Drawing uses the current row, and the caller
    // advances it once a row is complete.
    struct Sheet
    {
        // 20 + 8 x 130 + 150 = 1210 wide and 20 + 11 x 148 = 1648 high: eight columns beside the
        // title strip, and eleven rows. Anything placed beyond that falls outside the image.
        juce::Image image { juce::Image::ARGB, margin * 2 + 8 * cell + 150, margin * 2 + 11 * (cell + labelHeight), true };
        // Declared after the image because members are built in order and this one draws into it.
        juce::Graphics g { image };
        int row = 0;

        juce::Rectangle<int> cellArea (int column) const
        {
            // Column 2 of row 1 starts at x = 10 + 150 + 260 = 420, y = 10 + 148 = 158.
            return { margin + 150 + column * cell, margin + row * (cell + labelHeight), cell, cell + labelHeight };
        }

        void rowTitle (const juce::String& title)
        {
            g.setColour (juce::Colours::white);
            g.setFont (14.0f);
            g.drawFittedText (title, margin, margin + row * (cell + labelHeight), 145, cell, juce::Justification::centredLeft, 3);
        }

        // Paints a component (and its children) into a cell, with a caption.
        void place (juce::Component& c, int column, const juce::String& caption)
        {
            const auto area = cellArea (column);
            const auto snapshot = c.createComponentSnapshot (c.getLocalBounds());
            // Centres the control in the square above the caption: one 60 wide starts 35 pixels
            // in. One larger than the cell would get a negative offset and spill into its
            // neighbours.
            g.drawImageAt (snapshot, area.getX() + (cell - c.getWidth()) / 2, area.getY() + (cell - c.getHeight()) / 2);
            g.setColour (juce::Colours::lightgrey);
            g.setFont (12.0f);
            g.drawText (caption, area.withTrimmedTop (cell), juce::Justification::centred);
        }
    };

    // Draws one skin instance on five fresh sliders, so any state the skin keeps carries from one
    // column to the next. The size is the whole slider's, text box included.
    void knobRow (Sheet& sheet, const juce::String& title, juce::LookAndFeel_V4& skin, int size)
    {
        sheet.rowTitle (title);

        for (int i = 0; i < 5; ++i)
        {
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
            slider.setRange (0.0, 1.0);
            slider.setValue (positions[i], juce::dontSendNotification);
            slider.setBounds (0, 0, size, size);
            slider.setLookAndFeel (&skin);
            slider.createComponentSnapshot (slider.getLocalBounds());   // the first draw hides the text box
            sheet.place (slider, i, "pos " + juce::String (positions[i], 2));
            slider.setLookAndFeel (nullptr);
        }

        ++sheet.row;
    }

    // For each column, prepare runs after the skin is attached and before the button is drawn, in
    // ascending order. The copy row depends on this, since its prepare changes the shared skin and
    // clock step by step.
    void buttonRow (Sheet& sheet, const juce::String& title, juce::LookAndFeel_V4& skin, int w, int h,
                    const std::function<void (int column, juce::ToggleButton&)>& prepare, int columns,
                    const std::function<juce::String (int)>& caption)
    {
        sheet.rowTitle (title);

        for (int i = 0; i < columns; ++i)
        {
            juce::ToggleButton button;
            button.setBounds (0, 0, w, h);
            button.setLookAndFeel (&skin);
            prepare (i, button);
            sheet.place (button, i, caption (i));
            button.setLookAndFeel (nullptr);
        }

        ++sheet.row;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kerrow_qam_contactsheet <sheet.png>\n";
        return 2;
    }

    // Must come before any component or skin, and being declared first it is destroyed last, after
    // all of them.
    juce::ScopedJuceInitialiser_GUI juce;
    Sheet sheet;

    // The panel's dark metal tone as the ground.
    sheet.g.fillAll (juce::Colour (0xff35373b));

    GreenKnobLookAndFeel green;
    green.ringSize = { 115.0f, 115.0f };
    knobRow (sheet, "GreenKnobLookAndFeel\n115 x 115, ring 115", green, 115);

    KnobLookAndFeel band;
    knobRow (sheet, "KnobLookAndFeel\n90 x 90, frames 0-60", band, 90);

    KnobLookAndFeel output;
    // On a strip laid out as Pictures.h describes, frame 16 is at 5 x 16 - 150 = -70 degrees and
    // frame 44 at +70.
    output.frameRange = { 16.0f, 44.0f };
    output.drawRing = 1;
    knobRow (sheet, "KnobLookAndFeel\n60 x 60, frames 16-44, ring", output, 60);

    // Used here as a look-and-feel, not as a slider. It has its own loop because knobRow makes
    // square sliders with the text box below.
    LabelSlider number;
    sheet.rowTitle ("LabelSlider\n25 x 20");
    for (int i = 0; i < 5; ++i)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxLeft);
        slider.setRange (0.0, 1.0);
        slider.setValue (positions[i], juce::dontSendNotification);
        slider.setBounds (0, 0, 25, 20);
        slider.setLookAndFeel (&number);
        slider.createComponentSnapshot (slider.getLocalBounds());
        sheet.place (slider, i, "pos " + juce::String (positions[i], 2));
        slider.setLookAndFeel (nullptr);
    }
    ++sheet.row;

    ZennetKnobLookAndFeel zennet;
    knobRow (sheet, "ZennetKnobLookAndFeel\n100 x 100", zennet, 100);
    ZennetKnobLookAndFeel2 zennet2;
    knobRow (sheet, "ZennetKnobLookAndFeel2\n100 x 100", zennet2, 100);
    ZennetKnobLookAndFeel3 zennet3;
    knobRow (sheet, "ZennetKnobLookAndFeel3\n100 x 100", zennet3, 100);

    BlackToggleSwitchLAF black;
    WhiteToggleSwitchLAF white;
    sheet.rowTitle ("Black / White\nToggleSwitchLAF");
    {
        int column = 0;
        // The casts give the list a single element type. Each skin takes four columns: on small,
        // on large, off small, off large.
        for (auto* skin : { static_cast<juce::LookAndFeel_V4*> (&black), static_cast<juce::LookAndFeel_V4*> (&white) })
            for (bool on : { true, false })
                for (auto size : { juce::Point<int> (skin == &black ? 40 : 33, skin == &black ? 50 : 33),
                                   juce::Point<int> (skin == &black ? 115 : 110, skin == &black ? 120 : 100) })
                {
                    // Two skins, two states and two sizes fill columns 0 to 7, the sheet's full
                    // width; an added size would be dropped here.
                    if (column >= 8)
                        continue;
                    juce::ToggleButton button;
                    button.setBounds (0, 0, size.x, size.y);
                    button.setLookAndFeel (skin);
                    button.setToggleState (on, juce::dontSendNotification);
                    sheet.place (button, column++, juce::String (on ? "on " : "off ") + size.toString().replaceCharacter (',', 'x'));
                    button.setLookAndFeel (nullptr);
                }
    }
    ++sheet.row;

    ABPresetButtonLAF selector;
    selector.skinMode = 0;
    buttonRow (sheet, "ABPresetButtonLAF\nselector", selector, 72, 40,
               [] (int i, juce::ToggleButton& b) { b.setToggleState (i == 0, juce::dontSendNotification); }, 2,
               [] (int i) { return juce::String (i == 0 ? "on: A active" : "off: B active"); });

    // The copy look at each phase of its flash, on a clock of our own.
    ABPresetButtonLAF copy;
    copy.skinMode = 2;
    juce::uint32 now = 50000;
    // Captures the variable by reference, so the skin reads whatever time prepare last set.
    copy.millisecondCounter = [&now] { return now; };
    const int times[] = { 0, 50, 150, 250, 350 };
    buttonRow (sheet, "ABPresetButtonLAF\ncopy flash", copy, 54, 54,
               [&] (int i, juce::ToggleButton&)
               {
                   copy.copyDirection = i < 5 ? 0 : 1;
                   // The flash is requested once, at 50000; the next four columns only move the
                   // clock on, column 3 to 50250.
                   if (i == 0)
                   {
                       copy.blinkRequested = 1;
                       now = 50000;
                   }
                   // The index is capped because column 5 has no entry in the table; its time is
                   // replaced just below, ten seconds after the request.
                   now = 50000 + (juce::uint32) times[juce::jmin (i, 4)];
                   if (i == 5)
                       now = 60000;
               }, 6,
               [&] (int i) { return i < 5 ? "to B, " + juce::String (times[i]) + " ms" : juce::String ("to A, idle"); });

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // A JUCE file stream appends to an existing file, so an old sheet left in place would keep its
    // bytes ahead of the new PNG.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    // The open check comes first, so nothing is encoded into a stream that failed. Failure here
    // exits with 1, wrong usage with 2.
    if (! stream.openedOk() || ! png.writeImageToStream (sheet.image, stream))
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << out.getFullPathName() << "\n";
    return 0;
}
