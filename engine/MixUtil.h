#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The dry/wet mixer: an equal-power blend of the untouched and the processed
// signal.
class DSPMixer
{
public:
    DSPMixer();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Any thread: the proportion reaches the mixer on the audio thread at the
    // start of its next block, so the mixer itself is only ever touched there.
    void setWetProportion (float proportion) noexcept;

    // Mixes `wet` into `dry`, leaving the result in `dry`. Both buffers have
    // the same shape, no larger than the prepared one.
    void process (juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet) noexcept;

    juce::AudioBuffer<float> mixBuffer { 2, 4096 };
    juce::dsp::DryWetMixer<float> mixer;

private:
    void applyPendingProportion() noexcept;

    static constexpr float noProportion = -1.0f;
    std::atomic<float> pendingProportion { noProportion };
};
