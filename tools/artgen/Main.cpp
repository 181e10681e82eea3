// Draws every picture of the plug-in and writes them into the folder given on
// the command line (the repository's resources/ folder). The output depends on
// nothing but this code and the DejaVu fonts, so running it twice gives the
// same files.

#include "Pictures.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
    // Counts pictures that could not be saved. It is read only at the end, to choose the exit
    // code.
    int failures = 0;

    // Reports a failure and carries on, so one bad file does not keep the others from being
    // written and a single run lists all of them.
    void write (bool ok, const juce::String& name)
    {
        if (! ok)
        {
            std::cerr << "could not write " << name << "\n";
            ++failures;
        }
    }
}

int main (int argc, char** argv)
{
    using namespace art;

    // Either the folder alone or the folder, the flag and a preview path. The flag without a path
    // gives argc 3 and ends here with code 2, which keeps wrong usage apart from failed writing.
    if (argc != 2 && ! (argc == 4 && juce::String (argv[2]) == "--preview"))
    {
        std::cerr << "usage: kerrow_qam_artgen <resources folder> [--preview <panel.png>]\n";
        return 2;
    }

    // Pin the fonts so that the lettering does not depend on the machine.
    const File dejavu ("/usr/share/fonts/truetype/dejavu");
    // This must come before JUCE looks up its first font. The last argument replaces a value
    // already in the environment; if the folder is missing, the environment is left alone.
    if (dejavu.isDirectory())
        ::setenv ("JUCE_FONT_PATH", dejavu.getFullPathName().toRawUTF8(), 1);

    // Declared ahead of the images, so it is destroyed after them and JUCE stays initialised for
    // as long as they exist.
    ScopedJuceInitialiser_GUI juce;

    // A relative path is resolved against the working directory, while an absolute one is taken as
    // it is.
    const auto folder = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The knob without its dot is drawn once and shared by the 61 frames and the preview.
    const auto base = knobBase();
    for (int k = 0; k <= 60; ++k)
    {
        // Two-digit padding gives knob_00 to knob_60, so the names sort in frame order.
        const auto name = "knob_" + String (k).paddedLeft ('0', 2) + ".png";
        write (savePng (knobFrame (base, k), folder, name), name);
    }

    write (savePng (blackLever (true), folder, "lever_black_on.png"), "lever_black_on.png");
    write (savePng (blackLever (false), folder, "lever_black_off.png"), "lever_black_off.png");
    write (savePng (whiteLever (true), folder, "lever_white_on.png"), "lever_white_on.png");
    write (savePng (whiteLever (false), folder, "lever_white_off.png"), "lever_white_off.png");

    write (savePng (abSelector (true), folder, "ab_select_a.png"), "ab_select_a.png");
    write (savePng (abSelector (false), folder, "ab_select_b.png"), "ab_select_b.png");
    write (savePng (abCopy ('B', true), folder, "ab_copy_b_lit.png"), "ab_copy_b_lit.png");
    write (savePng (abCopy ('B', false), folder, "ab_copy_b_unlit.png"), "ab_copy_b_unlit.png");
    write (savePng (abCopy ('A', true), folder, "ab_copy_a_lit.png"), "ab_copy_a_lit.png");
    write (savePng (abCopy ('A', false), folder, "ab_copy_a_unlit.png"), "ab_copy_a_unlit.png");

    write (savePng (ringPicture (Colour (29, 29, 27)), folder, "ring_black.png"), "ring_black.png");
    write (savePng (ringPicture (Colour (70, 115, 70)), folder, "ring_green.png"), "ring_green.png");
    write (savePng (metalCap(), folder, "cap_metal.png"), "cap_metal.png");

    write (savePng (lamp (1350, 1350, Colour (60, 235, 80), true), folder, "lamp_on.png"), "lamp_on.png");
    write (savePng (lamp (1350, 1350, Colour (60, 235, 80), false), folder, "lamp_off.png"), "lamp_off.png");
    write (savePng (lamp (90, 89, Colour (255, 140, 20), true), folder, "noise_on.png"), "noise_on.png");

    write (savePng (floppy (52, 51, false), folder, "preset_save.png"), "preset_save.png");
    write (savePng (floppy (51, 51, true), folder, "preset_save_as.png"), "preset_save_as.png");
    write (savePng (redDot(), folder, "preset_red_dot.png"), "preset_red_dot.png");
    write (savePng (arrow (true), folder, "preset_next.png"), "preset_next.png");
    write (savePng (arrow (false), folder, "preset_previous.png"), "preset_previous.png");

    const auto panel = backdrop();
    write (saveJpeg (panel, folder, "backdrop.jpg", 0.86f), "backdrop.jpg");

    // The argument check above has already made sure that four arguments mean a preview. A failure
    // here counts towards the exit code like the others.
    if (argc == 4)
    {
        // A mock-up of the panel at its design size, for looking at the art.
        const auto preview = File::getCurrentWorkingDirectory().getChildFile (argv[3]);
        write (savePng (previewPanel (panel, base), preview.getParentDirectory(), preview.getFileName()),
               preview.getFileName());
    }

    return failures == 0 ? 0 : 1;
}
