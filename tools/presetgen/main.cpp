// Writes the factory presets. Each preset is what the real processor saves
// after the generator has set the parameters that differ from their defaults,
// so the files stay valid state blocks whenever the processor changes. The
// files come out already carrying their list positions and names, as the
// first listing of a folder holding only them would stamp them.

#include "PluginProcessor.h"
#include "StateBlock.h"
#include "TreeChildren.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

namespace
{
    using Settings = std::vector<std::pair<juce::String, float>>;
    using P = GrendalAudioProcessor;

    struct FactoryPreset
    {
        const char* name;
        std::array<float, P::numBands> bands;     // 125 Hz to 5600 Hz
        Settings settings;                        // every other parameter that leaves its default
        std::array<float, P::numPaths> qValues;   // its "QVALUES" children
    };

    // The bands' own default: every band at full level.
    constexpr std::array<float, P::numBands> allBandsOpen { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                            1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // A fixed, reproducible "random" table inside the range the Rand button
    // draws from, so that the character preset sounds the same everywhere.
    std::array<float, P::numPaths> characterTable (float low, float high)
    {
        juce::Random random (0x4b517261);
        std::array<float, P::numPaths> table {};

        for (auto& q : table)
            q = low + random.nextFloat() * (high - low);

        return table;
    }

    // Every preset but "Default" engages the effect, so that picking one is
    // heard at once; "Default" stays what a fresh instance saves. The names
    // are short enough to show whole in the preset menu at the design size.
    std::vector<FactoryPreset> makeFactoryPresets (float qLow, float qHigh)
    {
        return {
            // Exactly what a fresh instance saves.
            { "Default", allBandsOpen, {}, P::qTableB },

            // Upper bands forward, the lows held back; blended in, no split.
            { "Presence",
              { 0.45f, 0.5f, 0.55f, 0.6f, 0.65f, 0.7f, 0.75f, 0.85f, 1.0f, 1.0f, 1.0f, 0.9f },
              { { P::paramBypassButton, 1.0f }, { P::paramLowPass, 0.4f }, { P::paramHighPass, 0.6f },
                { P::paramToggleButton, 1.0f }, { P::paramWetDry, 0.35f }, { P::paramOutputGain, 0.9f } },
              P::qTableB },

            // Only the speech band survives, fully wet and with the narrow table.
            { "Phone",
              { 0.0f, 0.0f, 0.05f, 0.4f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.1f, 0.0f },
              { { P::paramBypassButton, 1.0f }, { P::paramLowPass, 0.0f }, { P::paramHighPass, 0.0f },
                { P::paramToggleButton, 1.0f }, { P::paramWetDry, 1.0f }, { P::paramAButton, 0.0f },
                { P::paramCButton, 1.0f }, { P::paramOutputGain, 1.8f } },
              P::qTableB },

            // Odd bands left, even bands right, each side delayed differently.
            { "Wide",
              allBandsOpen,
              { { P::paramBypassButton, 1.0f }, { P::paramToggleButton, 0.0f }, { P::paramWetDry, 0.6f }, { P::paramLeftDelay, 0.0123f },
                { P::paramRightDelay, 0.0271f }, { P::paramAButton, 0.0f }, { P::paramBButton, 1.0f },
                { P::paramOutputGain, 0.85f } },
              P::qTableB },

            // Weight below 350 Hz, the top rolled away.
            { "Low End",
              { 1.0f, 0.9f, 0.8f, 0.6f, 0.4f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f, 0.05f, 0.0f },
              { { P::paramBypassButton, 1.0f }, { P::paramLowPass, 1.0f }, { P::paramHighPass, 0.0f },
                { P::paramToggleButton, 1.0f }, { P::paramWetDry, 0.5f }, { P::paramOutputGain, 1.2f } },
              P::qTableB },

            // The Rand table with a fixed character of its own, and a little floor noise.
            { "Random",
              allBandsOpen,
              { { P::paramBypassButton, 1.0f }, { P::paramToggleButton, 1.0f }, { P::paramWetDry, 0.5f }, { P::paramAButton, 0.0f },
                { P::paramRandButton, 1.0f }, { P::paramFloorNoise, 1.0f }, { P::paramOutputGain, 0.8f } },
              characterTable (qLow, qHigh) },
        };
    }

    bool writePreset (const FactoryPreset& preset, const juce::File& file)
    {
        GrendalAudioProcessor processor;

        Settings settings;

        for (size_t band = 0; band < preset.bands.size(); ++band)
            settings.emplace_back (*P::bandParameterIds[band], preset.bands[band]);

        settings.insert (settings.end(), preset.settings.begin(), preset.settings.end());

        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.treeState.getParameter (id);

            if (parameter == nullptr)
            {
                std::cerr << "No parameter " << id << "\n";
                return false;
            }

            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // The Q-value children, as the parameter tree lays them out.
        for (int k = 0; k < P::numPaths; ++k)
        {
            juce::ValueTree child ("QVALUES" + juce::String (k));
            child.setProperty ("id", "q" + juce::String (k), nullptr);
            child.setProperty ("value", preset.qValues[(size_t) k], nullptr);
            processor.treeState.state.appendChild (child, nullptr);
        }

        // As a save from the preset bar leaves it: the red dot lowered, so an
        // instance that loads the preset opens without it.
        TreeChildren::setIdAndValue (processor, "EXTRA", "reddotstate", 0);

        juce::MemoryBlock block;
        processor.getStateInformation (block);

        return PresetManager::writePresetFile (file, block);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    // The processor lists the shared preset folder when it is built: give it an
    // empty stand-in, so nothing on this machine is read or stamped.
    const auto sandbox = juce::File::createTempFile ("kerrow-qam-presetgen");
    sandbox.createDirectory();
    ::setenv ("KERROW_QAM_SHARED_DOCUMENTS", sandbox.getFullPathName().toRawUTF8(), 1);

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    int status = 0;

    if (! output.createDirectory())
    {
        std::cerr << "Cannot create " << output.getFullPathName() << "\n";
        status = 1;
    }

    GrendalAudioProcessor reference;
    const auto presets = makeFactoryPresets (reference.qLow, reference.qHigh);

    for (const auto& preset : presets)
    {
        if (status != 0)
            break;

        const auto file = output.getChildFile (juce::String (preset.name) + ".Qampreset");

        if (! writePreset (preset, file))
        {
            std::cerr << "Cannot write " << file.getFullPathName() << "\n";
            status = 1;
        }
    }

    if (status == 0)
    {
        PresetManager manager;
        manager.presetFolder = output;

        juce::Array<juce::File> files;
        files = manager.fillTheFileArray (files);
        files = manager.pushTheDefaultToTop (files);
        files = manager.sortThePresetsAlphabetically (files);
        files = manager.parseAndChangeTheIndexNumOFPresets (files);
        files = manager.setPresetNames (files);

        for (const auto& file : files)
            std::cout << file.getFullPathName() << "\n";
    }

    // Only this program wrote here; the lock file is no part of the presets.
    output.getChildFile (PresetManager::lockFileName).deleteFile();

    sandbox.deleteRecursively();
    return status;
}
