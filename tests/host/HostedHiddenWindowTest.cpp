// The host hides the plug-in's window the way Ardour does when the user closes
// it: it unmaps its own window around the plug-in's and keeps the editor.
// Through the built bundle, the host's automation of the morph then moves no
// knob; shown again, the window catches up on nothing, and the next move
// blends.

#include "HostedBundleSupport.h"
#include "HostedWindowSupport.h"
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
    PluginWindows pluginWindows;
    ASSERT_TRUE (pluginWindows.canAsk()) << "the X server cannot be asked about the plug-in's window";

    // The host unmaps or maps its own window around the plug-in's; done once
    // the server holds it and the plug-in has looked.
    const auto show = [&] (bool shown)
    {
        window->setVisible (shown);
        sendWindowRequests();
        ASSERT_TRUE (pumpUntil (shown ? "the plug-in's window to be seen" : "the plug-in's window to be hidden", [&]
        {
            return shown ? pluginWindows.allSeenIn (*window) : pluginWindows.noneSeenIn (*window);
        }));
        ASSERT_NO_FATAL_FAILURE (letThePluginLook (pluginWindows, *window));
    };

    const auto knobsMoveFrom = [&] (const juce::StringArray& before)
    {
        return pumpUntil ("the morph to move the knobs", [&] { return knobValues (*instance) != before; });
    };

    window->addToDesktop (0);
    ASSERT_NO_FATAL_FAILURE (show (true));

    // The window can be seen: the host's move blends.
    auto knobs = knobValues (*instance);
    ASSERT_EQ (knobs.size(), (int) std::size (knobIds));
    morph->setValueNotifyingHost (0.8f);
    ASSERT_TRUE (knobsMoveFrom (knobs));
    ASSERT_TRUE (pumpUntilIdle());

    // Hidden: the host's moves move only the morph.
    ASSERT_NO_FATAL_FAILURE (show (false));
    knobs = knobValues (*instance);

    // Each move has had its turn: the plug-in's morph watch and what it
    // set off run in a poll, the window looked at as hidden all along.
    for (const auto position : { 0.1f, 1.0f, 0.4f })
    {
        morph->setValueNotifyingHost (position);
        ASSERT_NO_FATAL_FAILURE (letThePluginsTimersRun (pluginWindows, *window, pluginPollMs));
    }

    EXPECT_EQ (knobValues (*instance), knobs) << "the morph moved the knobs of a hidden window";

    // Shown again: nothing from before is carried out, not even by the
    // morph's looks after the poll saw the window again; the next move blends.
    ASSERT_NO_FATAL_FAILURE (show (true));
    ASSERT_NO_FATAL_FAILURE (letThePluginsTimersRun (pluginWindows, *window, pluginPollMs));
    EXPECT_EQ (knobValues (*instance), knobs) << "showing the window again caught up on a move";

    morph->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (knobsMoveFrom (knobs));

    window->setVisible (false);
    window->removeFromDesktop();
    sendWindowRequests();
    EXPECT_TRUE (pumpUntilIdle());
    window.reset();
    EXPECT_TRUE (pumpUntilIdle());
}
