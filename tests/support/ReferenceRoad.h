/*
 * Runs a block of audio through fourteen parallel filter paths, adds them up per channel, and
 * takes the sum through an output chain, optional noise and a master gain before mixing it with
 * the dry input. In the stereo split each channel's sum also passes through a feedback delay. A
 * Road is built beside its processor, prepared after it, told of changes through two one-shot
 * flags, and then given the blocks. It holds the processor by reference and reads live values from
 * it as blocks run, so the processor must outlive it and hold the parameters meant for that block.
 */
#pragma once

#include "PluginProcessor.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// The engaged signal road as it was computed before the filter paths ran side
// by side in SIMD lanes: JUCE's scalar filters path after path, copies and
// sums through the path buffers, the delay with its per-sample modulo. Kept
// only here, as the reference that the processor's output must match sample
// for sample, and in the benchmark as the measure of what the lanes gained.
//
// It owns its own filter, delay, mixer, gain and noise states and follows a
// processor driven the same way: it reads the processor's parameter mirrors
// and, after a design, its coefficients. The caller tells it which changes
// happened (wet/dry, a Q-table switch), as the processor's listener learns them.
namespace reference
{
    // The delay line as it was: double precision, a modulo per sample.
    template <typename SampleType, size_t numChannels>
    class Delay
    {
    public:
        // Sizes the lines for the defaults, two seconds at 44.1 kHz or 88200 zeros each, so the
        // delay has memory before prepare brings the real rate.
        Delay()
        {
            for (auto& line : lines)
                line.samples.assign ((size_t) std::ceil (maxDelaySeconds * sampleRate), SampleType (0));
        }

        // The rate is stored first because resizeLines computes the length from it. Samples
        // already in the lines survive a prepare; reset is what clears them.
        void prepare (double newSampleRate)
        {
            sampleRate = newSampleRate;
            resizeLines();

            lowPassCoefficients = juce::dsp::IIR::Coefficients<SampleType>::makeFirstOrderLowPass (newSampleRate, SampleType (1500));

            for (auto& filter : lowPassFilters)
            {
                filter.reset();
                // Both channels point at one coefficient object, made anew at each prepare, while
                // each filter keeps its own state.
                filter.coefficients = lowPassCoefficients;
            }
        }

        // The write positions stay where they are: in a line of zeros the position makes no
        // difference.
        void reset()
        {
            for (auto& filter : lowPassFilters)
                filter.reset();

            for (auto& line : lines)
                std::fill (line.samples.begin(), line.samples.end(), SampleType (0));
        }

        // Resizing also sends the write positions back to 0.
        void setMaxDelaySeconds (SampleType seconds)    { maxDelaySeconds = seconds; resizeLines(); }
        void setDelaySeconds (size_t channel, SampleType seconds)    { delaySeconds[channel] = seconds; }
        void setFeedback (SampleType newFeedback)    { feedback = newFeedback; }
        void setWetGain (SampleType newWetGain)      { wetGain = newWetGain; }

        // Works in place on one channel. The filter and the feedback run in SampleType, and only
        // the finished sum is converted to FloatType.
        template <typename FloatType>
        void processChannel (size_t channel, FloatType* samples, size_t numSamples) noexcept
        {
            auto& line = lines[channel];
            auto& filter = lowPassFilters[channel];
            const auto length = (uint64_t) line.samples.size();

            // An empty line would make the modulo below divide by zero, so the samples pass
            // unchanged instead.
            if (length == 0)
                return;

            // Rounded to whole samples: 0.01 s at 48 kHz gives 480. The read index adds one more,
            // so the echo comes 481 samples after its input.
            const auto delay = (uint64_t) (int64_t) (int32_t) std::nearbyint ((double) delaySeconds[channel] * sampleRate);
            auto* data = line.samples.data();

            for (size_t i = 0; i < numSamples; ++i)
            {
                // The write index runs downwards, so older samples lie above it. With a length of
                // 8, a delay of 2 and the write index at 6, the read falls on (6 + 2 + 1) % 8 = 1,
                // written three samples ago. The read must come before the write: when delay + 1
                // equals the length, both use the same slot.
                const auto readIndex = (line.writeIndex + delay + 1) % length;
                const auto delayed = filter.processSample (data[readIndex]);
                const auto input = (SampleType) samples[i];

                // The tanh keeps what is stored between -1 and 1, so the feedback cannot grow
                // without bound. Only the line is limited this way, not the output below.
                data[line.writeIndex] = std::tanh (feedback * delayed + input);
                // Steps down by one and wraps from 0 to length - 1, without taking the unsigned
                // index below zero.
                line.writeIndex = (line.writeIndex == 0 ? length : line.writeIndex) - 1;

                samples[i] = (FloatType) (input + wetGain * delayed);
            }
        }

    private:
        struct CircularLine
        {
            std::vector<SampleType> samples;
            uint64_t writeIndex = 0;
        };

        // Growing a line keeps its samples and adds zeros, shrinking drops the end. The write
        // index returns to 0 so that it lies inside a line that became shorter.
        void resizeLines()
        {
            const auto length = (size_t) std::ceil (maxDelaySeconds * sampleRate);

            for (auto& line : lines)
            {
                line.samples.resize (length, SampleType (0));
                line.writeIndex = 0;
            }
        }

        std::array<CircularLine, numChannels> lines;
        std::array<SampleType, numChannels> delaySeconds {};
        SampleType feedback = SampleType (0.5);
        SampleType wetGain = SampleType (0.8f);
        std::array<juce::dsp::IIR::Filter<SampleType>, numChannels> lowPassFilters;
        typename juce::dsp::IIR::Coefficients<SampleType>::Ptr lowPassCoefficients;
        double sampleRate = 44100.0;
        SampleType maxDelaySeconds = SampleType (2.0);
    };

    class Road
    {
    public:
        using Processor = GrendalAudioProcessor;
        static constexpr int numPaths = Processor::numPaths;

        // Built beside a freshly constructed processor, as its constructor
        // sets up its own delay.
        explicit Road (Processor& p) : processor (p)
        {
            delay.reset();
            delay.setMaxDelaySeconds (2.0);
            // Widened from float, the value is 0.10000000149011612; a plain double 0.1 would feed
            // back a slightly different amount and change the samples.
            delay.setFeedback ((double) 0.1f);
            delay.setWetGain (1.0);
            // A fixed seed makes the noise repeatable. It can match the processor's only while
            // both generators start alike and are drawn from equally often.
            noise.setSeed (1);
        }

        // The caller's account of the parameter changes it made.
        void wetDryChanged()       { wetChanged = true; }
        // The next processBlock copies the coefficients and clears the filter states, so the
        // processor must have finished its design by then. A prepare in between copies them itself
        // and drops the request.
        void designRequested()     { designPending = true; }

        // Right after the processor's own prepareToPlay with the same figures.
        void prepare (double sampleRate, int blockSize)
        {
            // With the button's present value as the previous one, the first block after a prepare
            // fades only if the button moves in between.
            previousBypass = processor.valueBypassButton.load();
            delay.prepare (sampleRate);

            const auto numInputs = processor.getTotalNumInputChannels();
            const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) processor.getTotalNumOutputChannels() };

            for (auto& chain : chains)
            {
                // The coefficient objects must exist before the chain is prepared with them;
                // copyDesign later changes only the numbers inside.
                makeSections (chain.get<1>(), chain.get<2>());
                chain.prepare (spec);
            }

            makeSections (outputChain.get<0>(), outputChain.get<1>());
            outputChain.prepare (spec);
            copyDesign();

            if (std::exchange (wetChanged, false))
                mixer.setWetProportion (processor.valueWetDry.load());

            mixer.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) juce::jmax (1, numInputs) });
            // Raised again although just consumed, so that the first block sets the proportion
            // once more after the mixer's prepare.
            wetChanged = true;

            for (auto& buffer : pathBuffers)
                buffer.setSize (numInputs, blockSize);

            wetBuffer.setSize (numInputs, blockSize);
            // Longer blocks are cut into sections of this size: prepared for 512, a block of 1200
            // runs as 512, 512 and 176.
            sectionSize = juce::jmin (blockSize, 4096);
            masterGain.setCurrentAndTarget (processor.valueOutputGain.load());
            preparedChannels = juce::jmin (numInputs, processor.getTotalNumOutputChannels());
            designPending = false;
        }

        // Works in place. A bypassed block leaves the audio untouched, but still takes up pending
        // changes, the gain target and the delay times.
        void processBlock (juce::AudioBuffer<float>& buffer)
        {
            juce::ScopedNoDenormals noDenormals;

            const auto numSamples = buffer.getNumSamples();
            const auto engage = processor.valueBypassButton.load();
            const auto previous = previousBypass;

            if (std::exchange (designPending, false))
                copyDesign();

            if (std::exchange (wetChanged, false))
                mixer.setWetProportion (processor.valueWetDry.load());

            masterGain.setTarget (processor.valueOutputGain.load());
            delay.setDelaySeconds (0, processor.leftRightDelay->getDelaySeconds (0));
            delay.setDelaySeconds (1, processor.leftRightDelay->getDelaySeconds (1));

            enum class Mode { bypassed, engaged, engaging, releasing };
            // A change of the button gets one fading block: 1 after 0 is engaging, 0 after 1 is
            // releasing. A value of exactly 0.5 on either side matches none of the tests and
            // counts as bypassed.
            const auto mode = (engage > 0.5f && previous > 0.5f) ? Mode::engaged
                            : (engage > 0.5f && previous < 0.5f) ? Mode::engaging
                            : (engage < 0.5f && previous > 0.5f) ? Mode::releasing
                                                                 : Mode::bypassed;

            if (mode != Mode::bypassed)
            {
                const auto numChannels = juce::jmin (processor.getTotalNumInputChannels(), buffer.getNumChannels(), preparedChannels);

                // Read once, so that all sections of the block share the same figures. The signal
                // is looked for over the whole block, but on channel 0 alone.
                blockFloorNoise = processor.valueFloorNoise.load();
                blockOutputGain = processor.valueOutputGain.load();
                blockSignalPresent = numChannels > 0 && buffer.getMagnitude (0, 0, numSamples) > 1e-6f ? 1.0f : 0.0f;
                masterGain.beginBlock (numSamples);
                // One ramp serves the whole block, so a fade runs on across section borders
                // instead of starting again.
                Crossfader::Ramp ramp (numSamples);
                int start = 0;

                do
                {
                    const auto length = juce::jmin (sectionSize, numSamples - start);
                    // Refers to the caller's memory without copying: what is written to the
                    // section is the block's output.
                    juce::AudioBuffer<float> section (buffer.getArrayOfWritePointers(), numChannels, start, length);

                    if (mode == Mode::engaged)
                    {
                        processWet (section, numChannels, length);
                    }
                    else
                    {
                        // The copy holds the outgoing sound and the section the incoming one.
                        // Engaging keeps the dry signal in the copy and makes the section wet;
                        // releasing does the reverse.
                        juce::AudioBuffer<float> fadeCopy;
                        fadeCopy.makeCopyOf (section);

                        if (mode == Mode::engaging)
                            processWet (section, numChannels, length);
                        else
                            processWet (fadeCopy, numChannels, length);

                        Crossfader::processSection (fadeCopy, section, ramp);
                    }

                    start += length;
                }
                while (start < numSamples);

                masterGain.endBlock();
            }

            previousBypass = engage;
        }

    private:
        using PathChain = Processor::PathChain;
        using BiquadSection = Processor::BiquadSection;

        // Once for the section's life: JUCE's duplicator keeps handing its
        // filters the coefficient object they were first prepared with.
        static void makeSections (BiquadSection& first, BiquadSection& second)
        {
            // An object of the right size is kept, so a later prepare does not swap it. Six
            // arguments leave five stored values, as a0 is divided out, and the zeros give silence
            // until copySection fills them.
            for (auto* section : { &first, &second })
                if (section->state == nullptr || section->state->coefficients.size() != 5)
                    section->state = new juce::dsp::IIR::Coefficients<float> (0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        }

        // Sets the numbers in the existing object; replacing the pointer would leave the filters
        // on the old one.
        static void copySection (const BiquadSection& from, BiquadSection& to)
        {
            for (int i = 0; i < 5; ++i)
                to.state->coefficients.set (i, from.state->coefficients[i]);
        }

        // The processor designs; the reference takes the design and, as every
        // design does, clears its filter states.
        void copyDesign()
        {
            for (int path = 0; path < numPaths; ++path)
            {
                copySection (processorChain (path).get<1>(), chains[(size_t) path].get<1>());
                copySection (processorChain (path).get<2>(), chains[(size_t) path].get<2>());
                chains[(size_t) path].reset();
            }

            copySection (processor.outputChain.get<0>(), outputChain.get<0>());
            copySection (processor.outputChain.get<1>(), outputChain.get<1>());
            outputChain.get<2>().setGainLinear (1.0f);
            outputChain.reset();
        }

        // The band chains are shifted by one against the paths: path 5 is bandChains[4].
        Processor::PathChain& processorChain (int path)
        {
            if (path == 0)             return processor.lowPassChain;
            if (path == numPaths - 1)  return processor.highPassChain;
            return *processor.bandChains[path - 1];
        }

        // Same order as processorChain, so path 4 reads value350Hz. The fourteen entries agree
        // with the literal 13 that processWet uses for the last path.
        float levelOf (int path) const
        {
            const std::atomic<float>* const mirrors[numPaths] {
                &processor.valueLowPass, &processor.value125Hz, &processor.value175Hz, &processor.value250Hz,
                &processor.value350Hz, &processor.value500Hz, &processor.value750Hz, &processor.value1000Hz,
                &processor.value1400Hz, &processor.value2000Hz, &processor.value2800Hz, &processor.value4000Hz,
                &processor.value5600Hz, &processor.valueHighPass
            };
            return mirrors[path]->load();
        }

        // The paths and the wet buffer are copies, so `buffer` still holds the dry signal when the
        // mixer takes it at the end.
        void processWet (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
        {
            const auto signalPresent = blockSignalPresent;

            for (int path = 0; path < numPaths; ++path)
            {
                auto& pathBuffer = pathBuffers[(size_t) path];
                // Passing true reuses the memory set up in prepare where it suffices, while the
                // path buffer takes on the length of this section.
                pathBuffer.makeCopyOf (buffer, true);

                auto& chain = chains[(size_t) path];
                chain.get<0>().setGainLinear (levelOf (path));

                juce::dsp::AudioBlock<float> block (pathBuffer);
                chain.process (juce::dsp::ProcessContextReplacing<float> (block));
            }

            auto add = [this, numSamples] (int channel, int to, int from)
            {
                pathBuffers[(size_t) to].addFrom (channel, 0, pathBuffers[(size_t) from].getReadPointer (channel), numSamples, 1.0f);
            };

            // Each addition builds on a path that already holds the sum below it, so the order
            // matters. The left channel collects paths 0, 1, 3, 5, 7, 9, 11 and 13, the right 0,
            // 2, 4, 6, 8, 10, 12 and 13. Float sums round at each step, so even an equivalent
            // order could change the last bits.
            if (numChannels == 2 && processor.valueToggleButton.load() < 0.5f)
            {
                add (0, 1, 0);
                for (int path = 3; path <= 11; path += 2)
                    add (0, path, path - 2);
                add (0, 13, 11);
                delay.processChannel (0, pathBuffers[13].getWritePointer (0), (size_t) pathBuffers[13].getNumSamples());

                add (1, 2, 0);
                for (int path = 4; path <= 12; path += 2)
                    add (1, path, path - 2);
                add (1, 13, 12);
                delay.processChannel (1, pathBuffers[13].getWritePointer (1), (size_t) pathBuffers[13].getNumSamples());
            }
            else
            {
                // Here each channel gets all fourteen paths. The delay does not run, and its lines
                // keep their contents until the split is used again.
                for (int channel = 0; channel < numChannels; ++channel)
                    for (int path = 1; path < numPaths; ++path)
                        add (channel, path, path - 1);
            }

            wetBuffer.makeCopyOf (pathBuffers[13], true);

            {
                juce::dsp::AudioBlock<float> block (wetBuffer);
                outputChain.process (juce::dsp::ProcessContextReplacing<float> (block));
            }

            if (blockFloorNoise != 0.0f)
            {
                // Computed in double and narrowed once. With a signal and an output gain of 0.5
                // this is about 0.005, doubled to 0.01 in the call; without a signal it is 0,
                // though the noise is still called.
                const auto scaled = (float) ((double) signalPresent * 0.09999999999999998 * (double) blockOutputGain * 0.10000000149011612);
                noise.process (wetBuffer, scaled + scaled);
            }

            masterGain.processSection (wetBuffer);
            mixer.process (buffer, wetBuffer);
        }

        Processor& processor;
        std::array<PathChain, numPaths> chains;
        Processor::OutputChain outputChain;
        Delay<double, 2> delay;
        DSPMixer mixer;
        MasterGain masterGain;
        WhiteNoise noise;

        std::array<juce::AudioBuffer<float>, numPaths> pathBuffers;
        juce::AudioBuffer<float> wetBuffer;

        float previousBypass = 0.0f;
        int sectionSize = 0, preparedChannels = 0;
        float blockFloorNoise = 0.0f, blockOutputGain = 0.5f, blockSignalPresent = 0.0f;
        bool wetChanged = false, designPending = false;
    };
}
