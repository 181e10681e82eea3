#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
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

    // The worker waits for the message thread each round: it runs until the
    // worker is through, however long that takes.
    while (! done.load())
        testsupport::pumpMessages (5);

    worker.join();

    // The timer objects of the instances go on the message thread.
    EXPECT_TRUE (testsupport::drainMessages());
}

namespace
{
    // A parameter whose default the tree's constructor asks for when it adds
    // the parameter: the one that is held up keeps the constructor waiting
    // for three ticks of the tree's timer, as a host's stalled thread would.
    struct HeldUpParameter : juce::AudioParameterFloat
    {
        HeldUpParameter (const juce::String& id, bool holdsUp)
            : AudioParameterFloat (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.5f), heldUp (holdsUp) {}

        float getDefaultValue() const override
        {
            if (heldUp.exchange (false))
                juce::Thread::sleep (350);

            return 0.5f;
        }

        mutable std::atomic<bool> heldUp;
    };

    struct BareProcessor : juce::AudioProcessor
    {
        const juce::String getName() const override                       { return "bare"; }
        void prepareToPlay (double, int) override                         {}
        void releaseResources() override                                  {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                      { return 0.0; }
        bool acceptsMidi() const override                                 { return false; }
        bool producesMidi() const override                                { return false; }
        juce::AudioProcessorEditor* createEditor() override               { return nullptr; }
        bool hasEditor() const override                                   { return false; }
        int getNumPrograms() override                                     { return 1; }
        int getCurrentProgram() override                                  { return 0; }
        void setCurrentProgram (int) override                             {}
        const juce::String getProgramName (int) override                  { return {}; }
        void changeProgramName (int, const juce::String&) override        {}
        void getStateInformation (juce::MemoryBlock&) override            {}
        void setStateInformation (const void*, int) override              {}
    };
}

// The parameter tree starts its timer before it adds its parameters; built on
// a host's thread that stalls meanwhile, its ticks on the message thread walk
// the parameter table while the constructor fills it. Under ThreadSanitizer a
// walk that is not ordered with the filling is reported.
TEST (ProcessorLifetime, AParameterTreeHeldUpInItsConstructorOffTheMessageThreadMeetsItsTimerSafely)
{
    std::atomic<bool> done { false };
    int added = 0;

    std::thread host ([&]
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (int i = 0; i < 4; ++i)
            layout.add (std::make_unique<HeldUpParameter> ("p" + juce::String (i), i == 2));

        BareProcessor processor;
        juce::AudioProcessorValueTreeState tree (processor, nullptr, "TREE", std::move (layout));
        added = tree.state.getNumChildren();
        done = true;
    });

    // The timer ticks meanwhile, for as long as the constructor is held up.
    while (! done.load())
        testsupport::pumpMessages (5);

    host.join();
    EXPECT_TRUE (testsupport::drainMessages());
    EXPECT_EQ (added, 4);
}

namespace
{
    pid_t currentThreadId()    { return (pid_t) ::syscall (SYS_gettid); }

    // The word a thread of this process sleeps on in the kernel, while it
    // waits for a lock or an event; none while it runs or waits on anything
    // else.
    std::optional<std::uintptr_t> futexWordOf (pid_t thread)
    {
        std::ifstream syscall ("/proc/self/task/" + std::to_string (thread) + "/syscall");
        long number = -1;
        std::string firstArgument;

        if (! (syscall >> number >> firstArgument) || number != SYS_futex)
            return std::nullopt;

        return (std::uintptr_t) std::stoull (firstArgument, nullptr, 16);
    }

    template <typename Object>
    bool liesIn (std::uintptr_t word, const Object& object)
    {
        const auto begin = reinterpret_cast<std::uintptr_t> (&object);
        return word >= begin && word < begin + sizeof (Object);
    }

    // The thread waits for the message thread in a teardown of the instance:
    // on something of the instance's own, neither its tree nor its state lock.
    bool waitsForTheMessageThread (pid_t thread, GrendalAudioProcessor& processor)
    {
        const auto word = futexWordOf (thread);
        return word && liesIn (*word, processor) && ! liesIn (*word, processor.treeState)
               && ! liesIn (*word, processor.getStateLock());
    }

    // Polls, far more often than a thread changes what it waits for, until
    // `seen` holds or the bound passes.
    template <typename Condition>
    bool watchUntil (Condition&& seen)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! seen())
        {
            if (juce::Time::getMillisecondCounter() - start > testsupport::waitBoundMs)
                return false;

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        return true;
    }
}

namespace
{
    // Runs on the message thread inside the parameter tree's timer tick, where
    // the tree writes a parameter's new value into itself, and stays there,
    // watching for the instance's members to go, until the teardown waits for
    // the message thread: from then on, nothing of the teardown's runs before
    // the tick has returned. However late the teardown begins, the watch
    // lasts until it has come that far.
    struct TreeTickWatcher : juce::ValueTree::Listener
    {
        explicit TreeTickWatcher (const juce::String& id) : parameterId (id) {}

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property.toString() != "value" || tree.getProperty ("id").toString() != parameterId
                || ! armed.exchange (false))
                return;

            inTick.signal();

            const bool watched = watchUntil ([this]
            {
                return membersGoing.wait (0)
                    || (releasing.load() && waitsForTheMessageThread (releasingThread.load(), *processor.load()));
            });

            sawMembersGo = membersGoing.wait (0);
            teardownWaited = watched && ! sawMembersGo;
        }

        const juce::String parameterId;
        std::atomic<GrendalAudioProcessor*> processor { nullptr };
        std::atomic<pid_t> releasingThread { 0 };
        std::atomic<bool> armed { true }, releasing { false }, teardownWaited { false }, sawMembersGo { false };
        juce::WaitableEvent inTick, membersGoing;
    };

    struct SignalWhenDestroyed
    {
        explicit SignalWhenDestroyed (juce::WaitableEvent& e) : event (e) {}
        ~SignalWhenDestroyed()    { event.signal(); }

        juce::WaitableEvent& event;

        JUCE_DECLARE_NON_COPYABLE (SignalWhenDestroyed)
    };

    // Runs the message loop until the event is signalled or the bound passes.
    bool pumpUntilSignalled (juce::WaitableEvent& event, int boundMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;

        while (! event.wait (0))
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            testsupport::pumpMessages (1);
        }

        return true;
    }
}

// A host thread that releases the instance while the parameter tree's tick
// runs on the message thread must leave every member in place until the tick
// has returned: the tick holds the tree's lock and goes on using the tree.
TEST (ProcessorLifetime, MembersOutliveATickOfTheParameterTreeThatIsRunningWhenTheTeardownBegins)
{
    testsupport::ScopedSharedDocuments documents;
    TreeTickWatcher watcher (GrendalAudioProcessor::paramOutputGain);
    juce::WaitableEvent done;
    bool reachedTick = false;

    std::thread host ([&]
    {
        watcher.releasingThread = currentThreadId();
        auto processor = std::make_unique<GrendalAudioProcessor>();
        watcher.processor = processor.get();

        // The live tree's listeners are the message thread's to change.
        juce::WaitableEvent added;
        juce::MessageManager::callAsync ([&]
        {
            processor->treeState.state.addListener (&watcher);
            added.signal();
        });
        added.wait();

        // The probe is declared after the parameter tree, so it goes before it.
        processor->preparationProbe = [going = std::make_shared<SignalWhenDestroyed> (watcher.membersGoing)]
                                      (GrendalAudioProcessor::PreparationStep) {};

        processor->treeState.getParameter (GrendalAudioProcessor::paramOutputGain)->setValueNotifyingHost (0.75f);
        reachedTick = watcher.inTick.wait (30000);
        watcher.releasing = true;
        processor.reset();
        done.signal();
    });

    EXPECT_TRUE (pumpUntilSignalled (done, 60000));
    host.join();

    // The timer object of the instance goes on the message thread.
    EXPECT_TRUE (testsupport::drainMessages());

    EXPECT_TRUE (reachedTick);
    EXPECT_TRUE (watcher.teardownWaited.load());
    EXPECT_FALSE (watcher.sawMembersGo.load());
}

// A tick of the parameter tree that finds nothing to write starts its timer
// again from the interval it reads, unguarded; a teardown on another thread
// must not stop that timer while such a tick is on its way. A host's save
// holds the tree's lock here while the tick waits for it, and lets go only
// once the teardown has begun: under ThreadSanitizer a stop that does not
// wait for the tick is reported every time.
TEST (ProcessorLifetime, ATeardownOffTheMessageThreadStopsTheTreesTimerOnlyOnceNoTickIsOnItsWay)
{
    testsupport::ScopedSharedDocuments documents;
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto messageThread = currentThreadId();

    // On the saving thread, inside the save's write of the delay into the
    // tree, so that the save holds both the instance's state lock and the
    // tree's lock.
    struct SaveThatWaits : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (currentThreadId() != savingThread || property.toString() != "value"
                || tree.getProperty ("id").toString() != GrendalAudioProcessor::paramLeftDelay)
                return;

            // The message thread's timers run in turn: the tree's tick waits
            // for the tree's lock, but the instance's own work, should it come
            // first, waits for the state lock, and the tick cannot come until
            // this save is over. Then the next save tries again.
            bool tickWaits = false;
            watchUntil ([&]
            {
                const auto word = futexWordOf (messageThread);
                tickWaits = word && liesIn (*word, processor->treeState);
                return tickWaits || (word && liesIn (*word, processor->getStateLock()));
            });

            if (! tickWaits)
                return;

            tickWaited = true;

            // The message thread comes to the teardown only once the save has
            // let go of the instance.
            juce::MessageManager::callAsync ([this] { saveOver.wait ((int) testsupport::waitBoundMs); });
            release.signal();

            // The releasing thread waits for the message thread on something of
            // the instance's own, neither its tree nor its state lock.
            teardownWaited = watchUntil ([&]
            {
                return releasing.load() && waitsForTheMessageThread (releasingThread.load(), *processor);
            });
        }

        GrendalAudioProcessor* processor = nullptr;
        pid_t messageThread = 0;
        std::atomic<pid_t> savingThread { 0 }, releasingThread { 0 };
        std::atomic<bool> releasing { false }, tickWaited { false }, teardownWaited { false };
        juce::WaitableEvent ready, release, saveOver, released;
    };

    SaveThatWaits save;
    save.messageThread = messageThread;

    std::thread releasingHost ([&save]
    {
        save.releasingThread = currentThreadId();
        auto processor = std::make_unique<GrendalAudioProcessor>();
        save.processor = processor.get();

        // The live tree's listeners are the message thread's to change.
        juce::WaitableEvent added;
        juce::MessageManager::callAsync ([&]
        {
            processor->treeState.state.addListener (&save);
            added.signal();
        });
        added.wait();
        save.ready.signal();

        // The saving thread always lets go, at the latest once its own bound
        // has passed and its last save is over.
        save.release.wait();
        save.releasing = true;
        processor.reset();
        save.released.signal();
    });

    std::thread savingHost ([&save]
    {
        save.savingThread = currentThreadId();
        save.ready.wait();
        auto* delay = save.processor->treeState.getParameter (GrendalAudioProcessor::paramLeftDelay);
        const auto start = juce::Time::getMillisecondCounter();

        for (int round = 0; ! save.tickWaited && juce::Time::getMillisecondCounter() - start < testsupport::waitBoundMs; ++round)
        {
            delay->setValueNotifyingHost (round % 2 == 0 ? 0.25f : 0.75f);
            juce::MemoryBlock block;
            save.processor->getStateInformation (block);
        }

        save.saveOver.signal();

        if (! save.tickWaited)
            save.release.signal();
    });

    EXPECT_TRUE (testsupport::pumpUntil ("the instance to go", [&] { return save.released.wait (0); }));
    savingHost.join();
    releasingHost.join();

    // The timer object of the instance goes on the message thread.
    EXPECT_TRUE (testsupport::drainMessages());

    EXPECT_TRUE (save.tickWaited.load());
    EXPECT_TRUE (save.teardownWaited.load());
}

// However the message thread waits for the thread that releases an instance,
// the teardown ends.
TEST (ProcessorLifetime, TeardownOffTheMessageThreadEndsWhateverTheMessageThreadWaitsFor)
{
    enum class MessageThread { joinsTheReleasingThread, heldByTheReleasingThread, heldByAThreadThatWaitsForIt };

    struct Case
    {
        const char* name;
        MessageThread messageThread;
    };

    const Case cases[] {
        { "the message thread joins the releasing thread", MessageThread::joinsTheReleasingThread },
        { "the releasing thread holds the message manager lock", MessageThread::heldByTheReleasingThread },
        { "a thread that waits for the releasing thread holds the message manager lock", MessageThread::heldByAThreadThatWaitsForIt },
    };

    testsupport::ScopedSharedDocuments documents;

    for (const auto& c : cases)
    {
        // Both the message thread and the lock holder wait for the release.
        juce::WaitableEvent lockHeld, released { true };
        std::atomic<bool> lockStillHeld { false }, holderSawRelease { false };
        std::thread lockHolder;

        // Generous bounds keep a deadlock from holding the run.
        if (c.messageThread == MessageThread::heldByAThreadThatWaitsForIt)
            lockHolder = std::thread ([&]
            {
                const juce::MessageManagerLock lock;
                lockHeld.signal();
                holderSawRelease = released.wait (60000);
            });

        std::thread releasing ([&]
        {
            std::optional<juce::MessageManagerLock> lock;

            if (c.messageThread == MessageThread::heldByTheReleasingThread)
                lock.emplace();

            if (c.messageThread == MessageThread::heldByAThreadThatWaitsForIt)
                lockHeld.wait();

            {
                GrendalAudioProcessor processor;
                processor.treeState.getParameter (GrendalAudioProcessor::paramOutputGain)->setValueNotifyingHost (0.75f);
            }

            // A lock the host took stays the host's.
            lockStillHeld = juce::MessageManager::existsAndIsLockedByCurrentThread();
            lock.reset();
            released.signal();
        });

        // Joining stands for any wait that runs no messages. The message
        // thread is parked while a lock is held: then the holder's wait is the
        // one that tells.
        bool ended = c.messageThread == MessageThread::joinsTheReleasingThread
                         ? released.wait (60000)
                         : pumpUntilSignalled (released, 120000);

        // Free a stuck teardown so that the run goes on.
        if (! ended)
            pumpUntilSignalled (released, 120000);

        releasing.join();

        if (lockHolder.joinable())
        {
            lockHolder.join();
            ended = holderSawRelease.load();
        }

        EXPECT_TRUE (ended) << c.name;

        // The timer object of the instance goes on the message thread.
        EXPECT_TRUE (testsupport::drainMessages()) << c.name;

        if (c.messageThread == MessageThread::heldByTheReleasingThread)
        {
            EXPECT_TRUE (lockStillHeld.load()) << c.name;
        }
    }
}
