#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Blends two versions of one block: the second buffer's signal fades in while
// the first buffer's fades out, so that a switch between them makes no click.
class Crossfader
{
public:
    // Leaves second[i] = second[i] * i/N + first[i] * (1 - i/N) in the second
    // buffer, the gains stepping by 1/N in single precision. The first buffer
    // is only read and must be at least as large as the second.
    static void process (juce::AudioBuffer<float>& first, juce::AudioBuffer<float>& second);

    // The same fade spread over consecutive sections of one long block: each
    // call handles the next `second.getNumSamples()` samples and carries the
    // two gains on to the next call.
    struct Ramp
    {
        explicit Ramp (int totalSamples) noexcept;

        float fadeInGain = 0.0f, fadeOutGain = 1.0f;
        float fadeInStep, fadeOutStep;
    };

    static void processSection (const juce::AudioBuffer<float>& first, juce::AudioBuffer<float>& second, Ramp& ramp);
};
