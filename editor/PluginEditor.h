#pragma once

#include "FilterBankGui.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window the host embeds: it only sets the size policy (960 x 600 up to
// what the displays allow, ratio 1.6, a resize corner) and places the panel:
// over its whole area at the ratio, and at any other shape the host gives it
// in the largest rectangle of the ratio, centred on a dark margin.
class GrendalAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit GrendalAudioProcessorEditor (GrendalAudioProcessor& p);
    ~GrendalAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The largest width and height the window may take: the smaller of the
    // displays' user-area union height + 300 and its width.
    static int maximumSizeFromDisplays();

    // The margin beside the panel: the dark of the backdrop's shaded edge, so
    // that the panel seems to sit in a recess.
    static inline const juce::Colour marginColour { 0xff141517 };

    FilterBankGui filterBankGui;
    int designWidth = 960, designHeight = 600;
    double designWidthD = 960.0, designHeightD = 600.0;
    float designWidthF = 960.0f, designHeightF = 600.0f;
    GrendalAudioProcessor& audioProcessor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrendalAudioProcessorEditor)
};
