#include "PluginProcessor.h"
#include "StateTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testsupport;

// The live parameter tree belongs to the message thread, where JUCE's
// parameter tree writes it on a timer. Saves and restores that a host makes on
// a thread of its own leave this plug-in's own writes to the message thread,
// and still give the same blocks as when they run there.
namespace
{
    template <typename Work>
    void onHostThread (Work&& work)
    {
        std::thread thread (std::forward<Work> (work));
        thread.join();
    }

    int countQValueChildren (const juce::ValueTree& root)
    {
        int count = 0;

        for (const auto& child : root)
            if (child.getType().toString().startsWith ("QVALUES"))
                ++count;

        return count;
    }

    // A block that turns "randbtn" on (which in a restore draws nothing, even
    // with a ready editor), holds children that name parameters without being
    // PARAM children (held back from binding) and leaves "noise" and "wetdry"
    // unnamed (their PARAM children are appended).
    juce::MemoryBlock randOnBlock()
    {
        juce::String children;

        for (const auto* id : { "1000hz", "125hz", "abtn", "bbtn", "bypass", "cbtn", "lpass", "outvol", "randbtn" })
            children += paramChild (id, juce::String (id) == "randbtn" ? "1.0" : (juce::String (id) == "outvol" ? "2.0" : "1.0"));

        children += "<PRESETNAME id=\"outvol\"/><EXTRA id=\"ldelay\" value=\"0.05\"/><EXTRA2 id=\"morphpresetindex\" value=\"Default\"/>";
        return makeBlock (document ("KerrowQam", children));
    }
}

//==============================================================================
TEST (StateOffTheMessageThread, ASaveCarriesAQueuedDrawWithoutWritingTheLiveTree)
{
    ScopedSharedDocuments documents;
    GrendalAudioProcessor processor;
    processor.editorReady = 1;
    setParameter (processor, "randbtn", 1.0f);     // draws, and queues the tree write

    const auto childrenBefore = processor.treeState.state.getNumChildren();
    juce::MemoryBlock offThread;
    onHostThread ([&] { processor.getStateInformation (offThread); });

    EXPECT_EQ (processor.treeState.state.getNumChildren(), childrenBefore);
    EXPECT_EQ (countQValueChildren (processor.treeState.state), 0);

    const auto text = textOf (offThread);
    const auto drawn = processor.qValuesRand.toArray();
    ASSERT_EQ (drawn.size(), 14);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);

    for (int k = 0; k < 14; ++k)
    {
        const auto* child = xml->getChildByName ("QVALUES" + juce::String (k));
        ASSERT_NE (child, nullptr) << k;
        EXPECT_EQ (child->getStringAttribute ("id"), "q" + juce::String (k));
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), drawn[k]) << k;
    }

    // The message thread writes the same children later, in the same places.
    ASSERT_TRUE (testsupport::pumpUntil ("the fourteen Q values in the tree", [&] { return countQValueChildren (processor.treeState.state) == 14; }));

    juce::MemoryBlock onMessageThread;
    processor.getStateInformation (onMessageThread);
    EXPECT_EQ (textOf (onMessageThread), text);
}

TEST (StateOffTheMessageThread, ARestoreOnAHostThreadEndsAsOneOnTheMessageThread)
{
    ScopedSharedDocuments documents;
    const auto block = randOnBlock();
    GrendalAudioProcessor onMessageThread, onHostThreadProcessor;

    for (auto* p : { &onMessageThread, &onHostThreadProcessor })
    {
        p->editorReady = 1;
        setParameter (*p, "wetdry", 0.5f);
        juce::MemoryBlock flushed;
        p->getStateInformation (flushed);
    }

    restore (onMessageThread, block);

    juce::MemoryBlock savedOnHostThread;
    onHostThread ([&]
    {
        restore (onHostThreadProcessor, block);
        onHostThreadProcessor.getStateInformation (savedOnHostThread);
    });

    // Turning Rand on in a restore is no press of the button: nothing drawn.
    EXPECT_EQ (onMessageThread.qValuesRand.toArray(), onHostThreadProcessor.qValuesRand.toArray());
    EXPECT_EQ (countQValueChildren (onMessageThread.treeState.state), 0);

    // Every successful restore leaves an empty history, also after the
    // children it wrote itself.
    EXPECT_FALSE (onMessageThread.undoManager.canUndo());
    EXPECT_EQ (onMessageThread.undoManager.getNumActionsInCurrentTransaction(), 0);

    const auto expected = saveText (onMessageThread);
    EXPECT_EQ (textOf (savedOnHostThread), expected);

    // The host thread left its additions to the message thread ...
    EXPECT_FALSE (onHostThreadProcessor.treeState.state.getChildWithName ("PRESETNAME").isValid());

    // ... which writes them where a restore there would have.
    ASSERT_TRUE (testsupport::pumpUntil ("the preset name in the tree", [&] { return onHostThreadProcessor.treeState.state.getChildWithName ("PRESETNAME").isValid(); }));
    EXPECT_EQ (saveText (onHostThreadProcessor), expected);
    EXPECT_FALSE (onHostThreadProcessor.undoManager.canUndo());
    EXPECT_EQ (countQValueChildren (onHostThreadProcessor.treeState.state), 0);
}

// A restore made later replaces what an earlier one had yet to write.
TEST (StateOffTheMessageThread, ALaterRestoreDropsWhatAnEarlierOneLeftForTheMessageThread)
{
    ScopedSharedDocuments documents;
    GrendalAudioProcessor processor, reference;

    // "randbtn" on, as in the block before it, so this restore draws nothing.
    setParameter (reference, "randbtn", 1.0f);
    juce::MemoryBlock plain;
    reference.getStateInformation (plain);

    processor.editorReady = 1;
    onHostThread ([&]
    {
        restore (processor, randOnBlock());
        restore (processor, plain);
    });

    // A save here writes whatever the message thread still has to write.
    EXPECT_EQ (saveText (processor), saveText (reference));
    EXPECT_EQ (countQValueChildren (processor.treeState.state), 0);
    EXPECT_FALSE (processor.treeState.state.getChildWithName ("PRESETNAME").isValid());
}
