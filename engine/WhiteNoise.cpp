/*
 * Adds uniform noise to each channel from one shared generator, mapping its draws from 0..1 to
 * -1..1 before scaling.
 */
#include "WhiteNoise.h"

WhiteNoise::WhiteNoise()
{
    random.setSeedRandomly();
}

void WhiteNoise::process (juce::AudioBuffer<float>& buffer, float gain) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] += ((2.0f * random.nextFloat() - 1.0f) * level) * gain;
    }
}
