#pragma once

#include "ArtKit.h"

namespace art
{
    // The filmstrip knob: frame k has its dot at (5k - 150) degrees clockwise
    // from straight up.
    Image knobBase();
    Image knobFrame (const Image& base, int frame);

    Image ringPicture (Colour body);
    Image metalCap();

    Image blackLever (bool on);
    Image whiteLever (bool on);

    Image abSelector (bool aLit);
    Image abCopy (char target, bool lit);

    Image lamp (int width, int height, Colour glow, bool lit);

    Image floppy (int width, int height, bool writtenLabel);
    Image redDot();
    Image arrow (bool pointsRight);

    // The front panel, 1920 x 1200.
    Image backdrop();

    // The backdrop at 960 x 600 with knobs, lamps and switches at their places.
    Image previewPanel (const Image& backdrop, const Image& knobBase);
}
