#pragma once

#include <array>

// Two second-order sections in series and a gain after them, per channel: the
// output high-pass pair. The arithmetic is that of JUCE's IIR::Filter<float>
// and Gain<float> (transposed direct form II, states snapped to zero at the
// end of every call where |s| <= 1e-8), but the channels and both sections
// advance together sample by sample, so that their four recursions overlap
// instead of each waiting on its own latency over a whole block.
//
// Audio thread only; the design writes the coefficients between blocks.
class SectionPair
{
public:
    static constexpr int maxChannels = 2;

    // `section` 0 or 1; `coefficients` b0, b1, b2, a1, a2.
    void setSection (int section, const float* coefficients) noexcept;
    void setGain (float newGain) noexcept    { gain = newGain; }
    void reset() noexcept;

    // Filters channels 0 to numChannels − 1 (at most maxChannels) in place.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    template <int numProcessed>
    void processChannels (float* const* channels, int numSamples) noexcept;

    std::array<std::array<float, 5>, 2> coefficients {};
    float gain = 1.0f;
    std::array<std::array<float, 4>, maxChannels> states {};
};
