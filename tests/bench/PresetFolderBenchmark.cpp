#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "StateBlock.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

// A crowded preset folder: an instance's start-up, the opening of its editor,
// one pick in the preset bar and one step of the morph slider, with the
// folder holding range(0) small valid presets that are already stamped (so
// nothing is rewritten). Goals with 3000 presets: start-up at most 0.3 s,
// opening at most 0.5 s more than with 6 presets, a pick at most 0.5 s, a
// morph step at most 5 ms.
namespace
{
    juce::String presetName (int i)    { return i == 0 ? juce::String ("Default") : "Preset " + juce::String (i).paddedLeft ('0', 4); }

    // The folder as the plug-in leaves it: every file stamped with its place
    // (names in order, "Default" first) and its name.
    void fillFolder (const juce::File& folder, int count)
    {
        folder.createDirectory();

        for (int i = 0; i < count; ++i)
        {
            juce::String xml ("<KerrowQam><PARAM id=\"wetdry\" value=\"");
            xml << juce::String (0.1 + 0.8 * (double) (i % 10) / 9.0) << "\"/><PARAM id=\"outvol\" value=\"1.0\"/>"
                << "<PARAM id=\"pIndex\" value=\"" << juce::String ((double) i, 1) << "\"/>";

            for (int k = 0; k < 14; ++k)
                xml << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (2.0 + 0.1 * k) << "\"/>";

            xml << "<EXTRA id=\"reddotstate\" value=\"0\"/><PRESETNAME id=\"" << presetName (i) << "\"/></KerrowQam>";

            juce::MemoryBlock block;
            StateBlock::writeXml (*juce::parseXML (xml), block);
            folder.getChildFile (presetName (i) + ".Qampreset").replaceWithData (block.getData(), block.getSize());
        }
    }

    // A real preset folder was written long ago, while files written a moment
    // ago cannot vouch for themselves yet: the clock that judges file times
    // runs the margin ahead, so that this one counts as old without waiting.
    struct OldPresetFolder
    {
        explicit OldPresetFolder (int count)    { fillFolder (documents.getPresetFolder(), count); }

        testsupport::ScopedSharedDocuments documents;
        const PresetManager::ScopedClockShiftForTests aged { PresetManager::racyMarginNs };
    };

    void pump (int milliseconds)    { testsupport::pumpMessages (milliseconds); }

    // Handles every message already posted (the change reports), and no more.
    void handlePostedMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    }

    void instanceStartUp (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const OldPresetFolder folder ((int) state.range (0));

        for (auto _ : state)
        {
            GrendalAudioProcessor processor;
            benchmark::DoNotOptimize (&processor);
        }
    }

    // What reading a preset costs where nothing is known about it yet: the
    // index stamp alone reads, checks, parses, writes to memory and compares
    // every file, and finds nothing to rewrite. Reported per file.
    void stampCheckPerFile (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const OldPresetFolder folder ((int) state.range (0));
        PresetManager manager;
        const auto files = manager.listPresets();

        for (auto _ : state)
            manager.parseAndChangeTheIndexNumOFPresets (files);

        state.counters["us_per_file"] = benchmark::Counter ((double) state.iterations() * (double) files.size() / 1.0e6,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void editorOpening (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const OldPresetFolder folder ((int) state.range (0));
        GrendalAudioProcessor processor;

        for (auto _ : state)
        {
            testsupport::OpenEditor<> editor (processor.createEditorIfNeeded());
            editor->setSize (960, 600);

            // What the opening posted.
            handlePostedMessages();

            state.PauseTiming();
            editor.reset();
            handlePostedMessages();
            state.ResumeTiming();
        }
    }

    struct OpenEditor
    {
        explicit OpenEditor (int presets)
            : folder (presets)
        {
            processor = std::make_unique<GrendalAudioProcessor>();
            editor.reset (dynamic_cast<GrendalAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->setSize (960, 600);
            pump (50);
        }

        ~OpenEditor()    { editor.reset(); }

        void paintPanel()
        {
            juce::Graphics g (image);
            editor->filterBankGui.paintEntireComponent (g, true);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        const OldPresetFolder folder;
        std::unique_ptr<GrendalAudioProcessor> processor;
        testsupport::OpenEditor<GrendalAudioProcessorEditor> editor;
        juce::Image image { juce::Image::ARGB, 960, 600, true };
    };

    void presetPick (benchmark::State& state)
    {
        OpenEditor open ((int) state.range (0));
        auto& bar = open.editor->filterBankGui.presetBar;
        const auto items = bar.presetCombo.getNumItems();
        int next = 0;

        for (auto _ : state)
        {
            next = (next + items / 3 + 1) % items;
            bar.presetCombo.setSelectedId (bar.presetCombo.getItemId (next), juce::sendNotificationAsync);
            handlePostedMessages();
            open.paintPanel();
        }
    }

    void morphStep (benchmark::State& state)
    {
        OpenEditor open ((int) state.range (0));
        auto& panel = open.editor->filterBankGui;

        // A preset picked, so that the morph has both ends.
        panel.presetBar.presetCombo.setSelectedId (panel.presetBar.presetCombo.getItemId (1), juce::sendNotificationAsync);
        handlePostedMessages();
        open.paintPanel();

        double position = 0.0;

        for (auto _ : state)
        {
            position = position >= 0.9 ? 0.05 : position + 0.05;
            panel.morphSlider.setValue (position, juce::sendNotificationSync);
            panel.followMorph();
        }
    }
}

BENCHMARK (instanceStartUp)->Arg (6)->Arg (3000)->Unit (benchmark::kMillisecond);
BENCHMARK (stampCheckPerFile)->Arg (3000)->Unit (benchmark::kMillisecond);
BENCHMARK (editorOpening)->Arg (6)->Arg (3000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetPick)->Arg (6)->Arg (3000)->Unit (benchmark::kMillisecond);
BENCHMARK (morphStep)->Arg (6)->Arg (3000)->Unit (benchmark::kMillisecond);
