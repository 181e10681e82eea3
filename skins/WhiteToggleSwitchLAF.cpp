/*
 * Shows a toggle button's state by stretching one of two lever pictures, both taken from JUCE's
 * image cache, over the whole button.
 */
#include "WhiteToggleSwitchLAF.h"

#include "SkinCommon.h"

#include <BinaryData.h>

WhiteToggleSwitchLAF::WhiteToggleSwitchLAF()
{
    setSize (20, 20);
}

WhiteToggleSwitchLAF::~WhiteToggleSwitchLAF() = default;

void WhiteToggleSwitchLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    imageOff = juce::ImageCache::getFromMemory (BinaryData::lever_white_off_png, BinaryData::lever_white_off_pngSize);
    imageOn = juce::ImageCache::getFromMemory (BinaryData::lever_white_on_png, BinaryData::lever_white_on_pngSize);

    const auto& picture = button.getToggleState() ? imageOn : imageOff;

    // A picture that failed to decode is skipped, which leaves nothing drawn for the button.
    if (picture.isValid())
        skincommon::drawStretched (g, picture, (float) button.getWidth(), (float) button.getHeight());
}
