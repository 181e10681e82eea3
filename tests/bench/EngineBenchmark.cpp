#include "PluginProcessor.h"
#include "ReferenceRoad.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <random>

// processBlock with the effect engaged at 48 kHz, every path at full level,
// the split road with both delays running, the noise on and a part-wet mix:
// the whole road a block can take. Reported per sample frame and as the share
// of one core that real-time playback at 48 kHz needs. The scalar reference
// road that the tests compare against runs the same set-up, so that one run
// on one machine shows the old and the new road side by side.
namespace
{
    constexpr double sampleRate = 48000.0;

    void setParameter (GrendalAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    enum class Road { processor, reference };

    enum class Input { noise, silence };

    void processEngaged (benchmark::State& state, Road road, Input input)
    {
        const auto numChannels = (int) state.range (0);
        const auto blockSize = (int) state.range (1);

        testsupport::ScopedSharedDocuments documents;
        GrendalAudioProcessor processor;

        if (numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }

        setParameter (processor, "bypass", 1.0f);
        setParameter (processor, "wetdry", 0.8f);
        setParameter (processor, "noise", 1.0f);
        setParameter (processor, "ldelay", 0.02f);
        setParameter (processor, "rdelay", 0.05f);
        processor.prepareToPlay (sampleRate, blockSize);

        reference::Road referenceRoad (processor);
        referenceRoad.wetDryChanged();
        referenceRoad.prepare (sampleRate, blockSize);

        // A second of noise (or of mostly silence), played block after block.
        const int sourceLength = 48000;
        juce::AudioBuffer<float> source (numChannels, sourceLength);
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < sourceLength; ++i)
                source.setSample (channel, i, input == Input::silence && i >= sourceLength / 10 ? 0.0f : distribution (generator));

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        // Filling the block is timed too (a vector copy, as a host's own
        // buffer handling): pausing the clock per block would cost more.
        for (auto _ : state)
        {
            if (position + blockSize > sourceLength)
                position = 0;
            for (int channel = 0; channel < numChannels; ++channel)
                buffer.copyFrom (channel, 0, source, channel, position, blockSize);
            position += blockSize;

            if (road == Road::processor)
                processor.processBlock (buffer, midi);
            else
                referenceRoad.processBlock (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const auto frames = (double) state.iterations() * blockSize;
        state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core_share_pct"] = benchmark::Counter (frames / sampleRate * 0.01,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK_CAPTURE (processEngaged, lanes, Road::processor, Input::noise)
    ->ArgNames ({ "channels", "block" })
    ->Args ({ 1, 64 })->Args ({ 1, 512 })->Args ({ 2, 64 })->Args ({ 2, 512 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (processEngaged, scalarReference, Road::reference, Input::noise)
    ->ArgNames ({ "channels", "block" })
    ->Args ({ 1, 64 })->Args ({ 1, 512 })->Args ({ 2, 64 })->Args ({ 2, 512 })
    ->Unit (benchmark::kMicrosecond);

// A tenth of a second of noise, then silence ringing out: the filters' states
// decay into the range where they snap to zero (and the floor noise stops), so
// silence must cost no more than signal.
BENCHMARK_CAPTURE (processEngaged, lanesSilence, Road::processor, Input::silence)
    ->ArgNames ({ "channels", "block" })
    ->Args ({ 2, 64 })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
