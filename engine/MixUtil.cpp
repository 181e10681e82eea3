#include "MixUtil.h"

DSPMixer::DSPMixer()
{
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
    mixer.setWetLatency (0.0f);
}

void DSPMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A proportion set before this preparation was meant for the mixer as it
    // stood; the preparation settles on it first, so that a later one glides.
    applyPendingProportion();

    mixBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, false);
    mixBuffer.clear();
    mixer.reset();
    mixer.prepare (spec);
}

void DSPMixer::setWetProportion (float proportion) noexcept
{
    pendingProportion.store (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSPMixer::applyPendingProportion() noexcept
{
    const auto proportion = pendingProportion.exchange (noProportion);

    if (proportion != noProportion)
        mixer.setWetMixProportion (proportion);
}

void DSPMixer::process (juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet) noexcept
{
    applyPendingProportion();

    mixBuffer.makeCopyOf (wet, true);

    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (mixBuffer));

    for (int channel = 0; channel < juce::jmin (dry.getNumChannels(), mixBuffer.getNumChannels()); ++channel)
        dry.copyFrom (channel, 0, mixBuffer, channel, 0, juce::jmin (dry.getNumSamples(), mixBuffer.getNumSamples()));
}
