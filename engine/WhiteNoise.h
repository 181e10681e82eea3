#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The floor noise: uniform white noise at a fixed low level.
class WhiteNoise
{
public:
    WhiteNoise();

    // Adds noise of amplitude level x gain to every sample, channel 0 first;
    // the generator advances one draw per sample even when the gain is 0.
    void process (juce::AudioBuffer<float>& buffer, float gain) noexcept;

    // Makes the sequence repeatable, for tests that compare two engines.
    void setSeed (juce::int64 seed) noexcept    { random.setSeed (seed); }

    const float level = 0.0025f;

private:
    juce::Random random;
};
