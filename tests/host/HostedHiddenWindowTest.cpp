// The host hides the plug-in's window the way Ardour does when the user closes
// it: it unmaps its own window around the plug-in's and keeps the editor.
// Through the built bundle, the host's automation of the morph then moves no
// knob; shown again, the window catches up on nothing, and the next move
// blends.

#include "HostedBundleSupport.h"
#include "StateBlock.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
    // The knobs the morph moves.
    const char* const knobIds[] = { "lpass", "125hz", "175hz", "250hz", "350hz", "500hz", "750hz", "1000hz", "1400hz",
                                    "2000hz", "2800hz", "4000hz", "5600hz", "hpass", "wetdry", "outvol", "ldelay", "rdelay" };

    // The knobs' values in the state the instance hands its host.
    juce::StringArray knobValues (juce::AudioPluginInstance& instance)
    {
        const auto tree = savedStateTree (instance);
        juce::StringArray values;

        if (tree == nullptr)
            return values;

        for (const auto* id : knobIds)
            for (auto* child : tree->getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                    values.add (child->getStringAttribute ("value"));

        return values;
    }

    // Pumps until `condition` holds, or a generous bound has passed.
    template <typename Condition>
    bool pumpUntil (Condition&& condition)
    {
        for (int waited = 0; waited < 20000; waited += 50)
        {
            if (condition())
                return true;

            pumpMessages (50);
        }

        return condition();
    }
}

TEST (HostedHiddenWindow, TheMorphMovesNoKnobWhileTheHostHidesTheWindow)
{
    installLenientXErrorHandler();
    ScopedSharedDocuments documents;
    const auto folder = documents.getPresetFolder();
    folder.createDirectory();

    for (const auto& file : juce::File (KERROW_QAM_SOURCE_DIR "/resources/presets")
                                .findChildFiles (juce::File::findFiles, false, "*.Qampreset"))
        file.copyFileTo (folder.getChildFile (file.getFileName()));

    auto instance = loadBundleInstance();
    ASSERT_NE (instance, nullptr);
    auto* morph = findHostedParameter (*instance, "morphS");
    ASSERT_NE (morph, nullptr);

    // The project: Wide loaded, Presence the target, the morph at 0.3.
    {
        juce::MemoryBlock bytes, block;
        folder.getChildFile ("Wide.Qampreset").loadFileAsData (bytes);
        auto tree = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());
        ASSERT_NE (tree, nullptr);

        for (auto* child : tree->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == "morphS")
                child->setAttribute ("value", "0.3");

        auto* target = tree->getChildByName ("EXTRA2");

        if (target == nullptr)
            target = tree->createNewChildElement ("EXTRA2");

        target->setAttribute ("id", "morphpresetindex");
        target->setAttribute ("value", "Presence");

        StateBlock::writeXml (*tree, block);
        restoreStateBlock (*instance, block);
    }

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);
    pumpMessages (1500);

    // The window can be seen: the host's move blends.
    auto knobs = knobValues (*instance);
    ASSERT_EQ (knobs.size(), (int) std::size (knobIds));
    morph->setValueNotifyingHost (0.8f);
    ASSERT_TRUE (pumpUntil ([&] { return knobValues (*instance) != knobs; })) << "the morph moved no knob while the window was seen";
    pumpMessages (500);

    // Hidden: the host's window around the plug-in's is unmapped.
    window->setVisible (false);
    pumpMessages (1000);
    knobs = knobValues (*instance);

    for (const auto position : { 0.1f, 1.0f, 0.4f })
    {
        morph->setValueNotifyingHost (position);
        pumpMessages (300);
    }

    pumpMessages (700);
    EXPECT_EQ (knobValues (*instance), knobs) << "the morph moved the knobs of a hidden window";

    // Shown again: nothing from before is carried out; the next move blends.
    window->setVisible (true);
    pumpMessages (1000);
    EXPECT_EQ (knobValues (*instance), knobs) << "showing the window again caught up on a move";

    morph->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (pumpUntil ([&] { return knobValues (*instance) != knobs; })) << "the next move blended nothing";

    window->setVisible (false);
    window->removeFromDesktop();
    pumpMessages (100);
    window.reset();
    pumpMessages (20);
}
