// Through the built bundle, as a host drives it: a fresh instance, one whose
// parameter was moved away and back, and one restored from that one's state
// play the same sound and save the same state.

#include "HostedBundleSupport.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace testsupport;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    void setHosted (juce::AudioPluginInstance& instance, const char* id, float normalised)
    {
        auto* parameter = findHostedParameter (instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }

    // Our state block, inside what the instance hands its host.
    juce::MemoryBlock componentOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        return HostState (saved).component;
    }

    class HostedOneSound : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // As an installation has it: the start-up preset is "Default",
            // whose delays are 1 ms and whose output gain is the default.
            documents.getPresetFolder().createDirectory();
            juce::File (KERROW_QAM_SOURCE_DIR "/resources/presets/Default.Qampreset")
                .copyFileTo (documents.getPresetFolder().getChildFile ("Default.Qampreset"));
        }

        ScopedSharedDocuments documents;
    };
}

// Engaged and half wet in split mode (Odd/Even off on a stereo bus), where a
// delay of 1 ms against none makes a comb.
TEST_F (HostedOneSound, AParameterAtItsDefaultSoundsAlikeFreshMovedBackAndRestored)
{
    // A moved delay leaves a float residue of its history in the output
    // high-pass (about -70 dB); the output gain acts behind every filter.
    struct Case { const char* id; float away; bool historyInTheFilters; };
    const Case cases[] { { "ldelay", 0.5f, true }, { "rdelay", 0.2f, true }, { "outvol", 0.8f, false } };

    for (const auto& c : cases)
    {
        for (const bool restoreFirst : { true, false })
        {
            SCOPED_TRACE (juce::String (c.id) + (restoreFirst ? ", restored before preparation" : ", restored after preparation"));

            auto fresh = loadBundleInstance (sampleRate, blockSize);
            auto moved = loadBundleInstance (sampleRate, blockSize);
            auto restored = loadBundleInstance (sampleRate, blockSize);
            ASSERT_TRUE (fresh != nullptr && moved != nullptr && restored != nullptr);

            for (auto* instance : { fresh.get(), moved.get() })
            {
                setHosted (*instance, "bypass", 1.0f);
                setHosted (*instance, "wetdry", 0.5f);
                instance->prepareToPlay (sampleRate, blockSize);
            }

            // Moved away, played there, and moved back to where it started.
            auto* parameter = findHostedParameter (*moved, c.id);
            ASSERT_NE (parameter, nullptr);
            const auto start = parameter->getValue();
            parameter->setValueNotifyingHost (c.away);
            renderNoise (*moved, 1, 10, blockSize);
            parameter->setValueNotifyingHost (start);
            renderNoise (*moved, 2, 10, blockSize);

            renderNoise (*fresh, 1, 10, blockSize);
            renderNoise (*fresh, 2, 10, blockSize);

            const auto movedState = componentOf (*moved);

            juce::MemoryBlock hostState;
            moved->getStateInformation (hostState);

            if (restoreFirst)
            {
                restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
                restored->prepareToPlay (sampleRate, blockSize);
            }
            else
            {
                restored->prepareToPlay (sampleRate, blockSize);
                restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
            }

            // The same input history for all three; the glides of the mix and
            // of the engage switch are over by its end.
            renderNoise (*restored, 1, 10, blockSize);
            renderNoise (*restored, 2, 10, blockSize);

            const auto fromFresh = renderNoise (*fresh, 3, 40, blockSize);
            const auto fromMoved = renderNoise (*moved, 3, 40, blockSize);
            const auto fromRestored = renderNoise (*restored, 3, 40, blockSize);

            EXPECT_TRUE (identical (fromFresh, fromRestored));

            if (c.historyInTheFilters)
                EXPECT_LT (differenceDecibels (fromFresh, fromMoved), -50.0);
            else
                EXPECT_TRUE (identical (fromFresh, fromMoved));

            EXPECT_TRUE (componentOf (*fresh) == movedState);
            EXPECT_TRUE (componentOf (*restored) == movedState);

            for (auto* instance : { fresh.get(), moved.get(), restored.get() })
                instance->releaseResources();
        }
    }
}
