/*
 * Paints a toggle button by fetching both lever pictures through JUCE's image cache and stretching
 * the one that matches the toggle state over the button's whole area.
 */
#include "BlackToggleSwitchLAF.h"

#include "SkinCommon.h"

#include <BinaryData.h>

BlackToggleSwitchLAF::BlackToggleSwitchLAF()
{
    setSize (20, 20);
}

BlackToggleSwitchLAF::~BlackToggleSwitchLAF() = default;

void BlackToggleSwitchLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    imageOff = juce::ImageCache::getFromMemory (BinaryData::lever_black_off_png, BinaryData::lever_black_off_pngSize);
    imageOn = juce::ImageCache::getFromMemory (BinaryData::lever_black_on_png, BinaryData::lever_black_on_pngSize);

    const auto& picture = button.getToggleState() ? imageOn : imageOff;

    // If the picture could not be decoded, the button stays blank.
    if (picture.isValid())
        skincommon::drawStretched (g, picture, (float) button.getWidth(), (float) button.getHeight());
}
