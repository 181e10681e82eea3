// libFuzzer target: every input goes to the readers of state blocks as a host
// would hand it (setStateInformation) and as a file in the preset folder would
// (the stamping listing, the Q-value reader, the preset reader). A crash, a
// read out of bounds (AddressSanitizer), a hang (-timeout) or any of the
// checks below stops the run with the input that caused it.
//
// Built only with -DKERROW_QAM_FUZZ=ON and clang; tools/test.sh runs it for a
// bounded time. Every finding becomes a fixture in the unit tests.

#include "MorphBlend.h"
#include "PluginProcessor.h"
#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    [[noreturn]] void fail (const juce::String& what)
    {
        std::fprintf (stderr, "\n*** state fuzzer: %s\n", what.toRawUTF8());
        std::abort();
    }

    // A preset folder of our own, named in the environment before anything
    // looks for it.
    struct TemporaryDocuments
    {
        TemporaryDocuments()
        {
            const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("kerrow-qam-fuzz-XXXXXX").getFullPathName().toStdString();
            std::vector<char> path (pattern.begin(), pattern.end());
            path.push_back (0);

            if (::mkdtemp (path.data()) == nullptr)
                fail ("no temporary folder");

            folder = juce::File (path.data());
            ::setenv ("KERROW_QAM_SHARED_DOCUMENTS", path.data(), 1);

            if (! folder.getChildFile ("Vantrel/Kerrow Qam/Presets").createDirectory())
                fail ("no preset folder");
        }

        ~TemporaryDocuments()    { folder.deleteRecursively(); }

        juce::File folder;
    };

    // One processor for the whole run: building one per input would cost more
    // than everything else together. A known state is restored before each input.
    class Harness
    {
    public:
        Harness()
        {
            processor->getStateInformation (knownState);
        }

        void run (const uint8_t* data, size_t size)
        {
            // A state block travels with an int size.
            const auto sizeInBytes = (int) juce::jmin (size, (size_t) INT32_MAX);

            processor->setStateInformation (knownState.getData(), (int) knownState.getSize());
            processor->setStateInformation (data, sizeInBytes);
            checkParameters ("host state");

            readAsPresetFile (data, size);
        }

    private:
        void checkParameters (const char* after)
        {
            for (auto* parameter : processor->getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

                if (ranged == nullptr)
                    continue;

                const auto normalised = ranged->getValue();
                const auto value = ranged->convertFrom0to1 (normalised);
                const auto& range = ranged->getNormalisableRange();

                if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f
                    || ! std::isfinite (value) || value < range.start || value > range.end)
                    fail (juce::String ("after the ") + after + ", parameter " + ranged->paramID + " is "
                          + juce::String (value) + " (normalised " + juce::String (normalised) + ")");
            }

            // The mirrors the audio thread reads.
            const std::atomic<float>* mirrors[] {
                &processor->valueLowPass, &processor->valueHighPass, &processor->value125Hz, &processor->value175Hz,
                &processor->value250Hz, &processor->value350Hz, &processor->value500Hz, &processor->value750Hz,
                &processor->value1000Hz, &processor->value1400Hz, &processor->value2000Hz, &processor->value2800Hz,
                &processor->value4000Hz, &processor->value5600Hz, &processor->valueToggleButton, &processor->valueWetDry,
                &processor->valueBypassButton, &processor->valueAButton, &processor->valueBButton, &processor->valueCButton,
                &processor->valueRandButton, &processor->valueOutputGain, &processor->valueLeftDelay,
                &processor->valueRightDelay, &processor->valueFloorNoise, &processor->valueMorphingSlider,
                &processor->currentPresetIndex,
            };

            for (const auto* mirror : mirrors)
                if (! std::isfinite (mirror->load()))
                    fail (juce::String ("after the ") + after + ", a parameter mirror is not finite");
        }

        bool isStateBlock (const void* data, size_t size) const
        {
            return presets.getXmlFromBinary (data, (int) juce::jmin (size, (size_t) INT32_MAX)) != nullptr;
        }

        void readAsPresetFile (const uint8_t* data, size_t size)
        {
            const auto file = presetFolder.getChildFile ("Fuzz" + presets.fileExtension);
            file.deleteFile();

            if (! file.create() || ! file.appendData (data, size))
                fail ("cannot write the preset file");

            // The listing that every instance's start-up and the editor run:
            // both stamps in one read and one rewrite.
            juce::Array<juce::File> files;

            {
                const PresetManager::ScopedFolderLock lock (presets.presetFolder);
                files = presets.stampPositionsAndNames (presets.listPresets());
            }

            // The two stamps one after the other, on a copy in a folder of its
            // own, must give the very same bytes.
            const auto copy = stepwiseFolder.getChildFile (file.getFileName());
            copy.deleteFile();

            if (! copy.create() || ! copy.appendData (data, size))
                fail ("cannot write the copy of the preset file");

            {
                const PresetManager::ScopedFolderLock lock (stepwise.presetFolder);
                juce::Array<juce::File> copies;
                copies = stepwise.fillTheFileArray (copies);
                copies = stepwise.pushTheDefaultToTop (copies);
                copies = stepwise.sortThePresetsAlphabetically (copies);
                copies = stepwise.parseAndChangeTheIndexNumOFPresets (copies);
                copies = stepwise.setPresetNames (copies);
            }

            // A Q value reaches the filter design: it must be a number.
            for (const auto q : presets.loadQValuesFromPreset (files, 0))
                if (! std::isfinite (q))
                    fail ("a Q value read from a preset is not finite");

            juce::MemoryBlock after;

            if (! file.loadFileAsData (after))
                fail ("the preset file is gone after the listing");

            juce::MemoryBlock stepwiseBytes;

            if (! copy.loadFileAsData (stepwiseBytes) || stepwiseBytes != after)
                fail ("the stamps in one pass wrote other bytes than the two stamps in turn");

            // What the morph reads of the file: values that are finite floats only.
            const auto xml = presets.getXmlFromBinary (after.getData(), (int) juce::jmin (after.getSize(), (size_t) INT32_MAX));

            for (const auto& entry : MorphBlend::entriesOf (xml.get(), presets.rootTag))
                if (! std::isfinite (entry.value))
                    fail ("the morph read a value that is not finite");

            // A file that holds no state block is listed but never rewritten;
            // one that does is rewritten as a state block again.
            if (! isStateBlock (data, size))
            {
                if (after.getSize() != size || (size > 0 && std::memcmp (after.getData(), data, size) != 0))
                    fail ("a file holding no state block was rewritten");
            }
            else if (! isStateBlock (after.getData(), after.getSize()))
            {
                fail ("a stamped file no longer holds a state block");
            }

            // The stamped file, loaded as the preset bar loads it.
            processor->setStateInformation (knownState.getData(), (int) knownState.getSize());
            processor->setStateInformation (after.getData(), (int) after.getSize());
            checkParameters ("preset load");
        }

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const TemporaryDocuments documents;
        const std::unique_ptr<GrendalAudioProcessor> processor = std::make_unique<GrendalAudioProcessor>();
        PresetManager presets;
        const juce::File presetFolder = presets.presetFolder;
        const juce::File stepwiseFolder = presetFolder.getSiblingFile ("Stepwise");
        PresetManager stepwise = [this]
        {
            if (! stepwiseFolder.createDirectory())
                fail ("no folder for the stepwise copy");

            PresetManager manager;
            manager.presetFolder = stepwiseFolder;
            return manager;
        }();
        juce::MemoryBlock knownState;
    };

    Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();

    // libFuzzer ends with exit(): the temporary folder goes with it.
    std::atexit ([] { delete harness; harness = nullptr; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    harness->run (data, size);
    return 0;
}
