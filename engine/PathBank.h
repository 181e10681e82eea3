#pragma once

#include <array>

// The fourteen filter paths side by side: each path is one lane of a SIMD
// register (four paths per SSE register, sixteen lanes of which two stay
// idle), every lane doing exactly the arithmetic of a path chain built from
// JUCE's scalar gain and IIR::Filter<float>: the level gain, then two
// second-order sections in transposed direct form II,
//     out = in·b0 + s1;  s1 = in·b1 − out·a1 + s2;  s2 = in·b2 − out·a2,
// in that order, with each state snapped to zero at the end of a call where
// |s| <= 1e-8, as JUCE's float filter does at the end of every block. The
// paths share one input per channel, so the lanes are independent chains
// that the core can run in parallel instead of waiting on one at a time.
//
// Audio thread only (the design side writes the coefficients between blocks,
// as it did to the chains). No allocation: every lane lives in the object.
class PathBank
{
public:
    static constexpr int numPaths = 14;
    static constexpr int maxChannels = 2;
    static constexpr int lanesPerRegister = 4;
    static constexpr int numRegisters = (numPaths + lanesPerRegister - 1) / lanesPerRegister;
    static constexpr int numLanes = numRegisters * lanesPerRegister;

    // `section` 0 or 1; `coefficients` b0, b1, b2, a1, a2 as JUCE stores them
    // for a second-order section.
    void setSection (int path, int section, const float* coefficients) noexcept;
    void setGain (int path, float gain) noexcept;

    // Clears every filter state, as a design does.
    void reset() noexcept;

    using Outputs = float* [numPaths][maxChannels];

    // Runs every path over `numSamples` samples of channels 0 to numChannels − 1
    // (at most maxChannels), writing path p's channel c into outputs[p][c].
    void process (const float* const* inputs, const Outputs& outputs, int numChannels, int numSamples) noexcept;

private:
    enum Coefficient { gain, b0First, b1First, b2First, a1First, a2First, b0Second, b1Second, b2Second, a1Second, a2Second, numCoefficients };
    enum State { s1First, s2First, s1Second, s2Second, numStates };

    template <int channels>
    void processRegister (int reg, const float* const* inputs, const Outputs& outputs, int firstChannel, int numSamples) noexcept;

    alignas (16) std::array<std::array<float, numLanes>, numCoefficients> coefficients {};
    alignas (16) std::array<std::array<std::array<float, numLanes>, numStates>, maxChannels> states {};
};
