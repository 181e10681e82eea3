/*
 * Chooses a pair of pictures from the look and the copy direction on every draw, then paints the
 * one for the toggle state. In the copy look a second, timed picture goes over it. The public
 * fields are read afresh each time, so a change shows at the next repaint.
 */
#include "ABPresetButtonLAF.h"

#include "SkinCommon.h"

#include <BinaryData.h>

namespace
{
    juce::Image fetch (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

ABPresetButtonLAF::ABPresetButtonLAF()
{
    setSize (20, 20);
}

ABPresetButtonLAF::~ABPresetButtonLAF() = default;

void ABPresetButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    using namespace BinaryData;

    // Any other mode or direction leaves both images as the previous draw set them, or null if
    // there was none.
    if (skinMode == 0)
    {
        imageOn = fetch (ab_select_a_png, ab_select_a_pngSize);
        imageOff = fetch (ab_select_b_png, ab_select_b_pngSize);
    }
    else if (skinMode == 2)
    {
        if (copyDirection == 0)
        {
            imageOn = fetch (ab_copy_b_lit_png, ab_copy_b_lit_pngSize);
            imageOff = fetch (ab_copy_b_unlit_png, ab_copy_b_unlit_pngSize);
        }
        else if (copyDirection == 1)
        {
            imageOn = fetch (ab_copy_a_lit_png, ab_copy_a_lit_pngSize);
            imageOff = fetch (ab_copy_a_unlit_png, ab_copy_a_unlit_pngSize);
        }
    }

    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    skincommon::drawStretched (g, button.getToggleState() ? imageOn : imageOff, width, height);

    if (skinMode != 2)
        return;

    // Timing starts at the draw that sees the request, so a late repaint doesn't shorten the first
    // lit phase. Clearing the flag keeps later draws from restarting it.
    if (blinkRequested != 0)
    {
        blinkStartMs = (juce::int64) millisecondCounter();
        blinkRequested = 0;
    }

    // Each phase test reads the counter afresh, as a slow draw may straddle a
    // phase boundary.
    const auto elapsed = [this] { return (juce::int64) millisecondCounter() - blinkStartMs; };
    const juce::Image* flash = nullptr;

    // At 150 ms the second test holds, giving unlit.
    if (elapsed() < 100)
        flash = &imageOn;
    else if (elapsed() < 200)
        flash = &imageOff;
    else if (elapsed() < 300)
        flash = &imageOn;
    else
        flash = &imageOff;

    skincommon::drawStretched (g, *flash, width, height);
}
