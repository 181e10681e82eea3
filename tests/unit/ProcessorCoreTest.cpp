#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    struct ProcessorCore : ::testing::Test
    {
        testsupport::ScopedSharedDocuments documents;
        GrendalAudioProcessor processor;
    };

    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (inputs);
        layout.outputBuses.addArray (outputs);
        return layout;
    }
}

TEST_F (ProcessorCore, AnswersTheHostsQuestions)
{
    EXPECT_EQ (processor.getName(), "KerrowQam");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");

    EXPECT_EQ (processor.getCurrentProgram(), 0);

    for (int index : { -1, 0, 1, 99 })
        EXPECT_EQ (processor.getProgramName (index), "Default");

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorCore, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    const Case cases[] {
        { "mono/mono",         makeLayout ({ Set::mono() }, { Set::mono() }), true },
        { "stereo/stereo",     makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono/stereo",       makeLayout ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo/mono",       makeLayout ({ Set::stereo() }, { Set::mono() }), false },
        { "none/stereo",       makeLayout ({}, { Set::stereo() }), false },
        { "stereo/none",       makeLayout ({ Set::stereo() }, {}), false },
        { "disabled/stereo",   makeLayout ({ Set::disabled() }, { Set::stereo() }), false },
        { "LCR/LCR",           makeLayout ({ Set::createLCR() }, { Set::createLCR() }), false },
        { "quad/quad",         makeLayout ({ Set::quadraphonic() }, { Set::quadraphonic() }), false },
        { "5.1/5.1",           makeLayout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "stereo/LCR",        makeLayout ({ Set::stereo() }, { Set::createLCR() }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST_F (ProcessorCore, OffersItsEditorAtTheDesignSize)
{
    EXPECT_TRUE (processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<GrendalAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 600);
}

TEST_F (ProcessorCore, StartsWithBothCompareSlotsHoldingTheDefaultState)
{
    juce::MemoryBlock current;
    processor.getStateInformation (current);

    EXPECT_EQ (processor.activeStateSlot, 1);
    EXPECT_EQ (processor.stateSlotA, current);
    EXPECT_EQ (processor.stateSlotB, current);
    EXPECT_EQ (processor.changeCounter.load(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Hosts and plug-in scanners may create and destroy an instance on a thread of
// their own while the message thread runs its timers.
TEST (ProcessorLifetime, SurvivesDestructionOffTheMessageThreadWhileItsTimerTicks)
{
    testsupport::ScopedSharedDocuments documents;
    std::atomic<bool> done { false };

    std::thread worker ([&done]
    {
        for (int i = 0; i < 12; ++i)
        {
            GrendalAudioProcessor processor;
            processor.editorReady = 1;
            processor.getParameters()[21]->setValueNotifyingHost (1.0f);   // "randbtn": queues a tree write

            // Destroyed only once its timer has ticked on the message thread
            // (it wrote the draw into the tree), so that it meets a live timer.
            bool written = false;

            while (! written)
            {
                juce::WaitableEvent looked;
                juce::MessageManager::callAsync ([&]
                {
                    written = processor.treeState.state.getChildWithName ("QVALUES0").isValid();
                    looked.signal();
                });
                looked.wait();
            }
        }

        done = true;
    });

    while (! done.load())
        testsupport::pumpMessages (5);

    worker.join();
    testsupport::pumpMessages (50);
    SUCCEED();
}
