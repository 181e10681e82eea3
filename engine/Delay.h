#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

// A multi-channel feedback delay: each channel keeps a circular line; what
// leaves the line passes a first-order low-pass at 1500 Hz, returns into the
// line through a tanh saturation together with the input, and is added to the
// input with a wet gain.
//
// Delay times may be set from any thread while the audio thread processes:
// the lengths in samples are atomics, read once per processed block.
template <typename SampleType, size_t numChannels>
class Delay
{
public:
    Delay()
    {
        for (auto& line : lines)
            line.samples.assign ((size_t) std::ceil (maxDelaySeconds * sampleRate.load()), SampleType (0));

        delaySeconds[0].store (SampleType (0.7f));
        delaySeconds[1].store (SampleType (0.5));
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate.store (spec.sampleRate);
        resizeLines();

        // JUCE's design, normalised to b0, b1, a1.
        const auto design = juce::dsp::IIR::Coefficients<SampleType>::makeFirstOrderLowPass (spec.sampleRate, SampleType (1500));
        const auto* c = design->getRawCoefficients();
        lowPass = { c[0], c[1], c[2] };
        lowPassStates.fill (SampleType (0));
    }

    void reset()
    {
        lowPassStates.fill (SampleType (0));

        for (auto& line : lines)
            std::fill (line.samples.begin(), line.samples.end(), SampleType (0));
    }

    void setMaxDelaySeconds (SampleType seconds)
    {
        maxDelaySeconds = seconds;
        resizeLines();
    }

    // Ignores a time that is not a number or infinite and a channel it does not
    // have; keeps the time within 0 to the line's length.
    void setDelaySeconds (size_t channel, SampleType seconds) noexcept
    {
        if (channel >= numChannels || ! std::isfinite (seconds))
            return;

        delaySeconds[channel].store (juce::jlimit (SampleType (0), (SampleType) maxDelaySeconds, seconds));
    }

    void setFeedback (SampleType newFeedback) noexcept    { feedback = newFeedback; }
    void setWetGain (SampleType newWetGain) noexcept      { wetGain = newWetGain; }

    template <typename FloatType>
    void processChannel (size_t channel, FloatType* samples, size_t numSamples) noexcept
    {
        if (channel >= numChannels)
            return;

        auto& line = lines[channel];
        const auto length = (uint64_t) line.samples.size();

        if (length == 0)
            return;

        // Derived from the time and the rate at the start of every block, so a
        // time set while a preparation changes the rate can never leave a
        // length computed for the old rate.
        const auto delay = getDelaySamples (channel);
        auto* data = line.samples.data();

        // The line is read at (write index + delay + 1) modulo its length; both
        // indices step down by one per sample, so one division per block
        // finds where reading starts and both then wrap at zero.
        auto writeIndex = line.writeIndex;
        auto readIndex = writeIndex + (delay % length + 1) % length;

        if (readIndex >= length)
            readIndex -= length;

        // The low-pass in JUCE's first-order form and order of operations.
        const auto [b0, b1, a1] = lowPass;
        auto state = lowPassStates[channel];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = data[readIndex];
            const auto delayed = (b0 * x) + state;
            state = (b1 * x) - (a1 * delayed);

            const auto input = (SampleType) samples[i];

            data[writeIndex] = std::tanh (feedback * delayed + input);
            writeIndex = (writeIndex == 0 ? length : writeIndex) - 1;
            readIndex = (readIndex == 0 ? length : readIndex) - 1;

            samples[i] = (FloatType) (input + wetGain * delayed);
        }

        line.writeIndex = writeIndex;
        lowPassStates[channel] = state;
    }

    // The delay in whole samples: time x rate, to the nearest integer with
    // halves to even (the default rounding mode).
    uint64_t getDelaySamples (size_t channel) const noexcept
    {
        const auto samples = (int32_t) std::nearbyint ((double) delaySeconds[channel].load() * sampleRate.load());
        return (uint64_t) (int64_t) samples;
    }

    SampleType getDelaySeconds (size_t channel) const noexcept  { return delaySeconds[channel].load(); }
    size_t getLineLength() const noexcept                       { return lines[0].samples.size(); }
    SampleType getFeedback() const noexcept                     { return feedback; }
    SampleType getWetGain() const noexcept                      { return wetGain; }
    double getSampleRate() const noexcept                       { return sampleRate.load(); }
    const std::vector<SampleType>& getLine (size_t channel) const noexcept { return lines[channel].samples; }
    uint64_t getWriteIndex (size_t channel) const noexcept      { return lines[channel].writeIndex; }

private:
    struct CircularLine
    {
        std::vector<SampleType> samples;
        uint64_t writeIndex = 0;
    };

    void resizeLines()
    {
        // Only called while no block is processed. std::vector keeps its
        // memory when a lower rate shortens the line.
        const auto length = (size_t) std::ceil (maxDelaySeconds * sampleRate.load());

        for (auto& line : lines)
        {
            line.samples.resize (length, SampleType (0));
            line.writeIndex = 0;
        }
    }

    std::array<CircularLine, numChannels> lines;
    std::array<std::atomic<SampleType>, numChannels> delaySeconds {};
    SampleType feedback = SampleType (0.5);
    SampleType wetGain = SampleType (0.8f);
    struct FirstOrder { SampleType b0 = 0, b1 = 0, a1 = 0; };
    FirstOrder lowPass;
    std::array<SampleType, numChannels> lowPassStates {};
    std::atomic<double> sampleRate { 44100.0 };
    SampleType maxDelaySeconds = SampleType (2.0);

    static_assert (std::atomic<uint64_t>::is_always_lock_free);
    static_assert (std::atomic<double>::is_always_lock_free);
};
