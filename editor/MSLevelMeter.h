#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two-bar level meter. It never talks to the processor: the panel writes
// the levels (in decibels, floor -100) and the input channel count into the
// public fields before each paint, and the meter repaints itself every 60 ms.
class MSLevelMeter : public juce::Component,
                     public juce::Timer
{
public:
    MSLevelMeter();
    ~MSLevelMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    float lastLevelL = 999.0f;
    float levelL = 0.0f;
    float peakL = 0.0f;
    float lastLevelR = 999.0f;
    float levelR = 0.0f;
    float peakR = 0.0f;
    int clipR = 0;
    int clipL = 0;
    juce::int64 lastDrawMs = 0;
    int channelCount = 0;

    // Where paint reads the time; tests put a clock of their own here.
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSLevelMeter)
};
