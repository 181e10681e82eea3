// The random Q table is part of the state a host stores: through the built
// bundle, a restored state plays the table it holds, whatever the instance
// played before.

#include "HostedBundleSupport.h"
#include "StateBlock.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace testsupport;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The factory "Random" preset, engaged, fully wet, without the floor
    // noise (two instances' noise differs), its table scaled by `scale`.
    juce::MemoryBlock randomPresetState (double scale)
    {
        juce::MemoryBlock bytes;
        juce::File (KERROW_QAM_SOURCE_DIR "/resources/presets/Random.Qampreset").loadFileAsData (bytes);
        auto tree = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());
        EXPECT_NE (tree, nullptr);

        if (tree == nullptr)
            return {};

        for (auto* child : tree->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");

            if (id == "noise")
                child->setAttribute ("value", "0");
            else if (id == "wetdry")
                child->setAttribute ("value", "1");
            else if (child->getTagName().startsWith ("QVALUES"))
                child->setAttribute ("value", child->getDoubleAttribute ("value") * scale);
        }

        juce::MemoryBlock block;
        StateBlock::writeXml (*tree, block);
        return block;
    }

    juce::String savedQValues (juce::AudioPluginInstance& instance)
    {
        const auto tree = savedStateTree (instance);
        juce::String values;

        if (tree != nullptr)
            for (auto* child : tree->getChildIterator())
                if (child->getTagName().startsWith ("QVALUES"))
                    values << child->getStringAttribute ("value") << " ";

        return values;
    }

    // Half a second of the same noise through each instance.
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance)    { return renderNoise (instance, 42, 24, blockSize); }

    // Sample for sample, once the glides that a restore starts (the dry/wet
    // mix, the output gain) have settled: the second half.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        const auto half = a.getNumSamples() / 2;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel, half), b.getReadPointer (channel, half), sizeof (float) * (size_t) half) != 0)
                return false;

        return true;
    }

    class HostedRandomTable : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // "Default" first, as an installation has it; nothing of its own
            // selects Rand.
            documents.getPresetFolder().createDirectory();
            juce::File (KERROW_QAM_SOURCE_DIR "/resources/presets/Default.Qampreset")
                .copyFileTo (documents.getPresetFolder().getChildFile ("Default.Qampreset"));
        }

        // A prepared instance, as a host has it before it restores a project.
        std::unique_ptr<juce::AudioPluginInstance> preparedInstance()
        {
            auto instance = loadBundleInstance (sampleRate, blockSize);
            EXPECT_NE (instance, nullptr);

            if (instance != nullptr)
                instance->prepareToPlay (sampleRate, blockSize);

            return instance;
        }

        ScopedSharedDocuments documents;
    };
}

TEST_F (HostedRandomTable, OneStatePlaysOneTableAndAnotherTableSoundsOther)
{
    const auto state = randomPresetState (1.0), otherTable = randomPresetState (0.5);
    auto fresh = preparedInstance(), played = preparedInstance(), other = preparedInstance();
    ASSERT_TRUE (fresh != nullptr && played != nullptr && other != nullptr);

    // One instance had already played another table when the project came.
    restoreStateBlock (*played, otherTable);
    render (*played);

    restoreStateBlock (*fresh, state);
    restoreStateBlock (*played, state);
    restoreStateBlock (*other, otherTable);

    const auto fromFresh = render (*fresh), fromPlayed = render (*played), fromOther = render (*other);
    EXPECT_TRUE (identical (fromFresh, fromPlayed));
    EXPECT_FALSE (identical (fromFresh, fromOther));

    // What each saves is the table it plays.
    EXPECT_EQ (savedQValues (*played), savedQValues (*fresh));
    EXPECT_NE (savedQValues (*other), savedQValues (*fresh));

    for (auto* instance : { fresh.get(), played.get(), other.get() })
        instance->releaseResources();
}
