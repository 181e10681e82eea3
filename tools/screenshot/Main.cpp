// Opens the real editor on a processor whose preset folder is a temporary copy
// of the factory presets, sizes it, lets its timers run and writes what the
// window shows as PNGs: at 960 x 600 and 1920 x 1200, and at 960 x 600 with
// the Odd/Even switch on, some lamps lit and the about panel open. A tool for
// looking, not a test.

#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdlib>
#include <iostream>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    bool write (juce::Component& editor, const juce::File& file)
    {
        // The knob skins set up their sliders at their first draw, and the
        // window is never on a screen here: one paint first, as a host's would be.
        editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        pump (100);

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        file.deleteFile();
        juce::FileOutputStream out (file);
        const auto ok = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
        return ok;
    }

    void set (GrendalAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* p = processor.treeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: kerrow_qam_screenshot <output folder>" << std::endl;
        return 2;
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.createDirectory();

    juce::ScopedJuceInitialiser_GUI juce;

    // The factory presets in a folder of our own: the machine's is never touched.
    const auto documents = juce::File::createTempFile ("kerrow-qam-screenshot");
    const auto presets = documents.getChildFile ("Vantrel/Kerrow Qam/Presets");
    presets.createDirectory();

    for (const auto& preset : juce::File (KERROW_QAM_SOURCE_DIR "/resources/presets").findChildFiles (juce::File::findFiles, false, "*.Qampreset"))
        preset.copyFileTo (presets.getChildFile (preset.getFileName()));

    ::setenv ("KERROW_QAM_SHARED_DOCUMENTS", documents.getFullPathName().toRawUTF8(), 1);

    bool ok = true;

    {
        GrendalAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

        for (const auto& size : { std::pair<int, int> { 960, 600 }, { 1920, 1200 } })
        {
            editor->setSize (size.first, size.second);
            pump (300);
            ok &= write (*editor, output.getChildFile ("editor_" + juce::String (size.first) + "x" + juce::String (size.second) + ".png"));
        }

        editor->setSize (960, 600);
        set (processor, GrendalAudioProcessor::paramToggleButton, 1.0f);
        set (processor, GrendalAudioProcessor::paramRandButton, 1.0f);
        set (processor, GrendalAudioProcessor::paramFloorNoise, 1.0f);
        set (processor, GrendalAudioProcessor::paramBypassButton, 1.0f);
        pump (300);
        ok &= write (*editor, output.getChildFile ("editor_960x600_odd_even.png"));

        if (auto* shell = dynamic_cast<GrendalAudioProcessorEditor*> (editor.get()))
        {
            shell->filterBankGui.menuItemChosen (2);
            pump (300);
            ok &= write (*editor, output.getChildFile ("editor_960x600_about.png"));
        }

        // Closed as a host closes it: the processor hears of it first.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    documents.deleteRecursively();
    return ok ? 0 : 1;
}
