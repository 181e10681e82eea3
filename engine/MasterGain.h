#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The output gain: scales the wet signal by twice the "outvol" value, gliding
// linearly over one block whenever the value has changed since the last block.
class MasterGain
{
public:
    MasterGain() = default;

    void setTarget (float newTarget) noexcept;
    void setCurrentAndTarget (float value) noexcept;

    // Applies the glide from the current to the target gain over the whole
    // buffer, then takes the target as the current value.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // The same glide spread over consecutive sections of one block of
    // `totalSamples` samples: begin, one processSection per section in order,
    // then end.
    void beginBlock (int totalSamples) noexcept;
    void processSection (juce::AudioBuffer<float>& section) noexcept;
    void endBlock() noexcept;

    float getTarget() const noexcept     { return target.load(); }
    float getCurrent() const noexcept    { return current.load(); }

    const float gainFactor = 2.0f;

private:
    std::atomic<float> target { 0.0f };
    std::atomic<float> current { 0.0f };

    // Glide of the block in progress (audio thread only).
    float blockTarget = 0.0f, startGain = 0.0f, endGain = 0.0f, step = 0.0f, nextGain = 0.0f;

    static_assert (std::atomic<float>::is_always_lock_free);
};
