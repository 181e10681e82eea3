#include "Crossfader.h"

Crossfader::Ramp::Ramp (int totalSamples) noexcept
    : fadeInStep ((1.0f - 0.0f) / (float) totalSamples),
      fadeOutStep ((0.0f - 1.0f) / (float) totalSamples)
{
}

void Crossfader::process (juce::AudioBuffer<float>& first, juce::AudioBuffer<float>& second)
{
    Ramp ramp (second.getNumSamples());
    processSection (first, second, ramp);
}

void Crossfader::processSection (const juce::AudioBuffer<float>& first, juce::AudioBuffer<float>& second, Ramp& ramp)
{
    const auto numSamples = second.getNumSamples();
    const auto numChannels = juce::jmin (second.getNumChannels(), first.getNumChannels());

    // The gains accumulate sample by sample in single precision, exactly as a
    // ramp over the whole block would, so that a block handled in sections
    // sounds the same as one handled at once.
    float fadeInEnd = ramp.fadeInGain, fadeOutEnd = ramp.fadeOutGain;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = second.getWritePointer (channel);
        auto gain = ramp.fadeInGain;

        for (int i = 0; i < numSamples; ++i)
        {
            out[i] *= gain;
            gain += ramp.fadeInStep;
        }

        fadeInEnd = gain;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = second.getWritePointer (channel);
        const auto* in = first.getReadPointer (channel);
        auto gain = ramp.fadeOutGain;

        for (int i = 0; i < numSamples; ++i)
        {
            out[i] += gain * in[i];
            gain += ramp.fadeOutStep;
        }

        fadeOutEnd = gain;
    }

    ramp.fadeInGain = fadeInEnd;
    ramp.fadeOutGain = fadeOutEnd;
}
