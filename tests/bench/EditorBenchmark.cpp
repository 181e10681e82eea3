#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

// The open, idle editor: every 60 ms the level meter repaints itself, and as
// it is transparent the window repaints the panel under it. One iteration is
// that repaint, drawn as a window does it (the whole editor clipped to the
// meter's area); percent_of_core is the share of one core it costs at one
// repaint per 60 ms (the goal is at most 2). A full repaint of the window is measured beside it.
namespace
{
    void paintRegion (juce::Component& editor, juce::Image& target, juce::Rectangle<int> region)
    {
        juce::Graphics g (target);
        g.reduceClipRegion (region);
        editor.paintEntireComponent (g, true);
    }

    void idleEditor (benchmark::State& state, bool wholeWindow)
    {
        const auto width = (int) state.range (0), height = width * 10 / 16;

        juce::ScopedJuceInitialiser_GUI juce;
        testsupport::ScopedSharedDocuments documents;
        GrendalAudioProcessor processor;
        testsupport::OpenEditor<> editor (processor.createEditorIfNeeded());
        editor->setSize (width, height);

        auto* shell = dynamic_cast<GrendalAudioProcessorEditor*> (editor.get());
        const auto meter = shell->filterBankGui.levelMeter.getBoundsInParent();
        const auto region = wholeWindow ? editor->getLocalBounds() : meter;

        juce::Image target (juce::Image::ARGB, width, height, true);

        // The first paints set the knobs up and settle the panel's polling.
        for (int i = 0; i < 3; ++i)
            paintRegion (*editor, target, editor->getLocalBounds());

        for (auto _ : state)
            paintRegion (*editor, target, region);

        // Seconds per repaint over the 60 ms between repaints, in percent.
        state.counters["percent_of_core"] = benchmark::Counter (
            (double) state.iterations() * 0.060 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void idleMeterRepaint (benchmark::State& state)    { idleEditor (state, false); }
    void wholeWindowRepaint (benchmark::State& state)  { idleEditor (state, true); }
}

BENCHMARK (idleMeterRepaint)->Arg (960)->Arg (1920)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeWindowRepaint)->Arg (960)->Arg (1920)->Unit (benchmark::kMicrosecond);
