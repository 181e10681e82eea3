#pragma once

// Loading the built bundle as a host does, through JUCE's own VST3 hosting.

#include "StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace testsupport
{
    inline const juce::String bundlePath { KERROW_QAM_BUNDLE };

    inline juce::OwnedArray<juce::PluginDescription> describeBundle()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, bundlePath);
        return descriptions;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> loadBundleInstance (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto descriptions = describeBundle();

        if (descriptions.size() != 1)
            return {};

        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());

        juce::String error;
        auto instance = formats.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // What a hosted instance hands its host: the component's state (our block,
    // then the wrapper's trailer) in base64 under "IComponent".
    struct HostState
    {
        std::unique_ptr<juce::XmlElement> xml;
        juce::MemoryBlock component;

        explicit HostState (const juce::MemoryBlock& saved)
            : xml (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        {
            if (xml != nullptr)
                if (auto* child = xml->getChildByName ("IComponent"))
                    component.fromBase64Encoding (child->getAllSubText());
        }

        juce::MemoryBlock withComponent (const juce::MemoryBlock& newComponent) const
        {
            auto copy = std::make_unique<juce::XmlElement> (*xml);
            auto* child = copy->getChildByName ("IComponent");
            child->deleteAllTextElements();
            child->addTextElement (newComponent.toBase64Encoding());

            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*copy, result);
            return result;
        }
    };

    // Our state tree, out of the host's state of the instance.
    inline std::unique_ptr<juce::XmlElement> savedStateTree (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        const HostState host (saved);
        return StateBlock::readXml (host.component.getData(), (int) host.component.getSize());
    }

    // A host's restore: our block inside the wrapper's state.
    inline void restoreStateBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        const HostState host (saved);
        ASSERT_NE (host.xml, nullptr);

        const auto state = host.withComponent (block);
        instance.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The VST3 wrapper hashes each identifier into the number a host sees.
    inline juce::String vst3ParameterId (const juce::String& id)
    {
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    inline juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == vst3ParameterId (id))
                    return parameter;

        return nullptr;
    }

    // Counts what a host takes for "the project changed": the VST3 wrapper
    // marks it dirty, and JUCE's hosting passes that on as a change of the
    // state beyond the parameters.
    struct DirtyMarks : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        std::atomic<int> count { 0 };
    };

    // Stereo noise at half scale through a hosted instance, `numBlocks`
    // blocks of `blockSize`: the same for every instance given the same seed.
    inline juce::AudioBuffer<float> renderNoise (juce::AudioPluginInstance& instance, int seed, int numBlocks, int blockSize = 512)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> output (2, numBlocks * blockSize), block (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

            instance.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, blockSize);
        }

        return output;
    }
}
