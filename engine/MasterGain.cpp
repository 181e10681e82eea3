/*
 * Scales audio from the stored current gain towards a target read once as the block begins.
 * process is the one-section case of beginBlock, processSection and endBlock, which pass the
 * running gain along in plain members and so must run in that order.
 */
#include "MasterGain.h"

void MasterGain::setTarget (float newTarget) noexcept
{
    target.store (newTarget);
}

void MasterGain::setCurrentAndTarget (float value) noexcept
{
    current.store (value);
    target.store (value);
}

void MasterGain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    beginBlock (buffer.getNumSamples());
    processSection (buffer);
    endBlock();
}

void MasterGain::beginBlock (int totalSamples) noexcept
{
    // Read once, so that endBlock stores the value this glide aimed at and a setTarget made
    // mid-block glides in the next block.
    blockTarget = target.load();
    startGain = gainFactor * current.load();
    endGain = gainFactor * blockTarget;
    // With current 0.25, target 0.5 and four samples, the gains are 0.5, 0.625, 0.75 and 0.875;
    // the next block starts at 1.
    step = (endGain - startGain) / (float) totalSamples;
    nextGain = startGain;
}

void MasterGain::processSection (juce::AudioBuffer<float>& section) noexcept
{
    const auto numSamples = section.getNumSamples();

    if (startGain == endGain)
    {
        if (startGain == 1.0f)
            return;

        for (int channel = 0; channel < section.getNumChannels(); ++channel)
        {
            if (startGain == 0.0f)
                juce::FloatVectorOperations::clear (section.getWritePointer (channel), numSamples);
            else
                juce::FloatVectorOperations::multiply (section.getWritePointer (channel), startGain, numSamples);
        }

        return;
    }

    // The gain accumulates per sample in single precision, so a glide cut into
    // sections gives the same samples as one over the whole block.
    auto sectionEnd = nextGain;

    for (int channel = 0; channel < section.getNumChannels(); ++channel)
    {
        auto* samples = section.getWritePointer (channel);
        auto gain = nextGain;

        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] *= gain;
            gain += step;
        }

        sectionEnd = gain;
    }

    nextGain = sectionEnd;
}

void MasterGain::endBlock() noexcept
{
    current.store (blockTarget);
}
