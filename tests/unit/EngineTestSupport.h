#pragma once

#include "PluginProcessor.h"
#include "TestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

// Helpers shared by the engine tests: a processor in a throw-away documents
// folder, parameter changes as a host or a control makes them, and blocks of
// test audio.
namespace enginetest
{
    using Processor = GrendalAudioProcessor;

    // Every processor lists the preset folder when it is built, so it must
    // never see the machine's real one.
    struct ProcessorHolder
    {
        explicit ProcessorHolder (int numChannels = 2)
        {
            processor = std::make_unique<Processor>();

            if (numChannels == 1)
            {
                juce::AudioProcessor::BusesLayout mono;
                mono.inputBuses.add (juce::AudioChannelSet::mono());
                mono.outputBuses.add (juce::AudioChannelSet::mono());
                processor->setBusesLayout (mono);
            }
        }

        Processor& operator*() const     { return *processor; }
        Processor* operator->() const    { return processor.get(); }

        testsupport::ScopedSharedDocuments documents;
        std::unique_ptr<Processor> processor;
    };

    // Changes a parameter the way a control or the host does: through the
    // parameter object, which snaps to the grid and notifies the listener.
    inline void setParameter (Processor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.treeState.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline void process (Processor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, unsigned seed, float level = 0.5f)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-level, level);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, distribution (generator));

        return buffer;
    }

    inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate,
                                              float amplitude = 1.0f, int startSample = 0)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                            * (startSample + i) / sampleRate));

        return buffer;
    }

    inline bool bitEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    inline bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }

    inline float channelEnergy (const juce::AudioBuffer<float>& buffer, int channel)
    {
        float sum = 0.0f;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += buffer.getSample (channel, i) * buffer.getSample (channel, i);

        return sum;
    }

    // The filter chain of path 0 (low-pass) to 13 (high-pass).
    inline Processor::PathChain& pathChain (Processor& processor, int path)
    {
        if (path == 0)  return processor.lowPassChain;
        if (path == 13) return processor.highPassChain;
        return *processor.bandChains[path - 1];
    }

    // The five stored values b0, b1, b2, a1, a2 of one section.
    using Coefficients = std::array<float, 5>;

    inline Coefficients coefficientsOf (const Processor::BiquadSection& section)
    {
        Coefficients result {};

        for (size_t i = 0; i < result.size(); ++i)
            result[i] = section.state->coefficients[(int) i];

        return result;
    }

    inline const juce::StringArray& levelParameterIds()
    {
        static const juce::StringArray ids { "lpass", "125hz", "175hz", "250hz", "350hz", "500hz", "750hz",
                                             "1000hz", "1400hz", "2000hz", "2800hz", "4000hz", "5600hz", "hpass" };
        return ids;
    }
}
