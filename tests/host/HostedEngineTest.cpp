/*
 * Plays generated signals through the bundle at three sample rates, in stereo and in mono, and
 * checks every output sample for NaN, infinity and subnormal values. Each combination gets an
 * instance of its own, which must take its bus layout before it is prepared. Parameters are then
 * moved before each block, the block is filled and copied, and the bundle processes it in place,
 * so the copy is what the output is compared with. Faults are only counted while playing and
 * judged once the run is over.
 */
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

// The built bundle, loaded through JUCE's VST3 hosting as a host loads it,
// played with every parameter automated.
namespace
{
    std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate, int blockSize)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, KERROW_QAM_BUNDLE);

        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        // A non-fatal check, because the fatal ones need a function returning void. A null
        // instance still goes back to the caller, whose own assertion stops the test.
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    juce::AudioProcessor::BusesLayout layoutOf (int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    // Test signals without subnormal numbers: noise and tones at levels from
    // loud to quiet, silence, and single clicks.
    void fillInput (juce::AudioBuffer<float>& buffer, int numSamples, juce::Random& random, int& phase)
    {
        // Kind and level are drawn once per call, so all channels of a block carry the same sort
        // of signal. A draw of 4 lands in the default case, a square wave with a period of 64
        // samples.
        const auto kind = random.nextInt (5);
        const float levels[] { 1.0f, 0.5f, 0.01f, 1.0e-4f };
        const auto level = levels[random.nextInt (4)];

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
            {
                switch (kind)
                {
                    case 0:  samples[i] = level * (random.nextFloat() * 2.0f - 1.0f); break;
                    // The running phase keeps the tone's position across block borders. At 48 kHz,
                    // 0.05 radians per sample is about 382 Hz, and the second channel plays twice
                    // that.
                    case 1:  samples[i] = level * (float) std::sin (0.05 * (phase + i) * (channel + 1)); break;
                    case 2:  samples[i] = 0.0f; break;
                    case 3:  samples[i] = i == 0 ? level : 0.0f; break;
                    default: samples[i] = (i % 64 < 32) ? level : -level; break;
                }
            }
        }

        phase += numSamples;
    }

    // The VST3 client hashes each parameter's string ID into the number the
    // host sees.
    juce::String hostedIdOf (const juce::String& id)
    {
        // Going through unsigned and clearing the top bit keeps the number within 31 bits: a hash
        // of -1 becomes 2147483647, not a negative ID.
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    // Zero is a class of its own here, so silent output does not count as subnormal.
    bool isSubnormal (float value)    { return std::fpclassify (value) == FP_SUBNORMAL; }
}

TEST (HostedEngine, EveryRateBlockLengthAndLayoutGivesFiniteOutputWithoutSubnormals)
{
    testsupport::ScopedSharedDocuments documents;

    const juce::StringArray ownParameters { "bypass", "lpass", "hpass", "125hz", "175hz", "250hz", "350hz", "500hz",
                                            "750hz", "1000hz", "1400hz", "2000hz", "2800hz", "4000hz", "5600hz",
                                            "togbtn", "wetdry", "pIndex", "abtn", "bbtn", "cbtn", "randbtn",
                                            "outvol", "ldelay", "rdelay", "noise", "morphS" };
    constexpr int maxBlock = 4096;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int numChannels : { 2, 1 })
        {
            const auto where = std::to_string ((int) rate) + " Hz, " + std::to_string (numChannels) + " channel(s)";

            auto instance = loadBundle (rate, maxBlock);
            ASSERT_NE (instance, nullptr) << "cannot load " << KERROW_QAM_BUNDLE;
            ASSERT_TRUE (instance->setBusesLayout (layoutOf (numChannels))) << where;

            juce::StringArray seen;
            juce::AudioProcessorParameter* engage = nullptr;

            for (auto* parameter : instance->getParameters())
            {
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                {
                    seen.add (hosted->getParameterID());

                    if (hosted->getParameterID() == hostedIdOf ("bypass"))
                        engage = parameter;
                }
            }

            // Fatal, since the playing loop dereferences this pointer; the message lists the IDs
            // that were found.
            ASSERT_NE (engage, nullptr) << seen.joinIntoString (",") << " / " << instance->getParameters().size();

            for (const auto& id : ownParameters)
                EXPECT_TRUE (seen.contains (hostedIdOf (id))) << id << " is not offered to the host";

            instance->prepareToPlay (rate, maxBlock);

            juce::AudioBuffer<float> buffer (numChannels, maxBlock), input (numChannels, maxBlock);
            juce::MidiBuffer midi;
            // The seed differs for each combination but is the same on every run (stereo at 48 kHz
            // gives 50000), so a failing sequence can be repeated.
            juce::Random random (numChannels * 1000 + (int) rate);
            const auto parameters = instance->getParameters();
            auto* hostBypass = instance->getBypassParameter();

            // The extremes first, then lengths varying from block to block.
            const int firstLengths[] { 1, 4096, 2, 3, 64, 4095, 1, 511, 4096 };
            // About 26460 samples at 44.1 kHz, and the nine fixed lengths add up to 12869, so
            // random lengths follow at every rate.
            const auto totalSamples = (int) (rate * 0.6);
            int played = 0, blockIndex = 0, phase = 0;
            long nonFinite = 0, subnormal = 0, processedBlocks = 0;

            while (played < totalSamples)
            {
                // One time in three the length may reach maxBlock, otherwise it stays within 256.
                // The added 1 rules out empty blocks and keeps the largest at 4096, the size given
                // to prepareToPlay.
                const auto numSamples = blockIndex < (int) std::size (firstLengths) ? firstLengths[blockIndex]
                                                                                   : 1 + random.nextInt (random.nextInt (3) == 0 ? maxBlock : 256);

                // Automation: a few parameters move before every block, every
                // parameter many times over the run; the engage switch stays on
                // most of the time so that the wet road is heard.
                for (int change = 0; change < 4; ++change)
                {
                    auto* parameter = parameters[random.nextInt (parameters.size())];

                    // A draw that hits the host's bypass is dropped; that parameter follows its
                    // own schedule below.
                    if (parameter != hostBypass)
                        parameter->setValue (random.nextFloat());
                }

                // On blocks 3, 10, 17 and so on the switch keeps whatever value it has, so a
                // random draw can take effect there.
                if (blockIndex % 7 != 3)
                    engage->setValue (1.0f);

                if (hostBypass != nullptr)
                    hostBypass->setValue (blockIndex % 11 == 5 ? 1.0f : 0.0f);

                // Wraps the memory of the large buffer without copying, at exactly this block's
                // length.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, 0, numSamples);
                fillInput (block, numSamples, random, phase);
                for (int channel = 0; channel < numChannels; ++channel)
                    input.copyFrom (channel, 0, block, channel, 0, numSamples);

                instance->processBlock (block, midi);
                bool changed = false;

                for (int channel = 0; channel < numChannels; ++channel)
                {
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const auto value = block.getSample (channel, i);
                        nonFinite += std::isfinite (value) ? 0 : 1;
                        subnormal += isSubnormal (value) ? 1 : 0;
                        // One differing sample marks the whole block as changed. A NaN also
                        // compares as different, but it fails the finite check anyway.
                        changed = changed || value != input.getSample (channel, i);
                    }
                }

                processedBlocks += changed ? 1 : 0;

                played += numSamples;
                ++blockIndex;
            }

            EXPECT_EQ (nonFinite, 0) << where;
            EXPECT_EQ (subnormal, 0) << where;
            // Silent or bypassed blocks may come back unchanged, so only more than a quarter must
            // differ. Without this, a bundle that merely passed its input through would satisfy
            // the two checks above.
            EXPECT_GT (processedBlocks, blockIndex / 4) << where << ": the wet road was hardly heard";

            instance->releaseResources();
        }
    }
}
