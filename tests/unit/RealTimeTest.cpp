#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <set>
#include <thread>

using namespace enginetest;

// Heap and lock watch: this test program replaces the C allocator's entry
// points (and with them every operator new, which calls malloc) and
// pthread_mutex_lock, forwarding to the C library, and counts the calls made
// by a thread while that thread has asked to be watched. Sanitizer builds
// bring their own allocator (and ThreadSanitizer its own mutex interceptors),
// so there the watch is off and the tests skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KERROW_QAM_WATCH_HEAP 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KERROW_QAM_WATCH_HEAP 0
 #endif
#endif
#ifndef KERROW_QAM_WATCH_HEAP
 #define KERROW_QAM_WATCH_HEAP 1
#endif

namespace
{
    thread_local bool watching = false;
    thread_local long heapCalls = 0;
    thread_local long lockCalls = 0;

    inline void noteHeapCall() noexcept    { if (watching) ++heapCalls; }

    struct Watch
    {
        Watch()     { heapCalls = 0; lockCalls = 0; watching = true; }
        ~Watch()    { watching = false; }

        long heap() const    { return heapCalls; }
        long locks() const   { return lockCalls; }
    };
}

#if KERROW_QAM_WATCH_HEAP
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)                    { noteHeapCall(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)      { noteHeapCall(); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size)    { noteHeapCall(); return __libc_realloc (pointer, size); }
    void free (void* pointer)                     { if (pointer != nullptr) noteHeapCall(); __libc_free (pointer); }
    void* memalign (size_t alignment, size_t size)        { noteHeapCall(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size)   { noteHeapCall(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteHeapCall();
        auto* pointer = __libc_memalign (alignment, size);
        if (pointer == nullptr)
            return 12; // ENOMEM
        *result = pointer;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static const auto real = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");

        if (watching)
            ++lockCalls;

        return real (mutex);
    }
}
#endif

namespace
{
    constexpr int maxBlock = 512;

    struct Change { const char* id; float value; };

    // Every parameter, the Q-table switches and "randbtn" included, each to a
    // value other than the one it holds when the list is played in order.
    std::vector<Change> everyParameterChange (int round)
    {
        const float level = (round % 2 == 0) ? 0.25f : 0.75f;
        const float on = (round % 2 == 0) ? 1.0f : 0.0f;

        std::vector<Change> changes;
        for (const auto& id : levelParameterIds())
            changes.push_back ({ id.toRawUTF8(), level });

        changes.insert (changes.end(), {
            { "togbtn", on }, { "wetdry", level }, { "pIndex", (float) (round % 5 + 1) },
            { "abtn", on }, { "bbtn", on }, { "cbtn", on }, { "randbtn", on },
            { "outvol", round % 2 == 0 ? 2.0f : 0.6f }, { "ldelay", round % 2 == 0 ? 0.05f : 0.002f },
            { "rdelay", round % 2 == 0 ? 0.011f : 0.09f }, { "noise", on }, { "morphS", level },
            { "bypass", round % 3 == 0 ? 0.0f : 1.0f },
        });
        return changes;
    }

    // Runs `work` on a thread of its own, as the host's audio thread would.
    template <typename Work>
    void onAudioThread (Work&& work)
    {
        std::thread thread (std::forward<Work> (work));
        thread.join();
    }
}

//==============================================================================
TEST (RealTime, ProcessingAndParameterChangesOnTheAudioThreadNeitherAllocateNorLock)
{
#if ! KERROW_QAM_WATCH_HEAP
    GTEST_SKIP() << "the heap watch is off under the sanitizers";
#else
    for (int numChannels : { 2, 1 })
    {
        ProcessorHolder holder (numChannels);
        auto& processor = *holder;
        processor.editorReady = 1;
        setParameter (processor, "bypass", 1.0f);
        processor.prepareToPlay (48000.0, maxBlock);

        // Every parameter object is looked up before the watch starts.
        std::vector<std::pair<juce::RangedAudioParameter*, float>> changes[4];
        for (int round = 0; round < 4; ++round)
            for (const auto& c : everyParameterChange (round))
                changes[round].push_back ({ processor.treeState.getParameter (c.id), c.value });

        auto input = makeNoise (numChannels, maxBlock, 50);
        juce::AudioBuffer<float> buffer (numChannels, maxBlock);
        juce::MidiBuffer midi;

        long heapInBlocks = 0, heapInChanges = 0, locksInBlocks = 0, locksInDirectChanges = 0;
        std::set<std::string> allocatingChanges;
        int blocks = 0;

        onAudioThread ([&]
        {
            auto runBlock = [&] (int numSamples)
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, 0, numSamples);
                for (int channel = 0; channel < numChannels; ++channel)
                    block.copyFrom (channel, 0, input, channel, 0, numSamples);

                Watch watch;
                processor.processBlock (block, midi);
                heapInBlocks += watch.heap();
                locksInBlocks += watch.locks();
                ++blocks;
            };

            // Every length from 1 to the prepared maximum, each followed by a
            // round of parameter changes, with an engage fade now and then.
            juce::Random random (7);
            int round = 0;

            for (int pass = 0; pass < 2; ++pass)
            {
                for (int numSamples = 1; numSamples <= maxBlock; ++numSamples)
                {
                    runBlock (pass == 0 ? numSamples : 1 + random.nextInt (maxBlock));

                    if (numSamples % 8 == 0)
                    {
                        for (const auto& [parameter, value] : changes[round++ % 4])
                        {
                            long heap = 0;
                            {
                                Watch watch;
                                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                                heap = watch.heap();
                            }

                            if (heap != 0)
                                allocatingChanges.insert (parameter->paramID.toStdString());

                            heapInChanges += heap;
                        }
                    }

                    if (numSamples % 16 == 0)
                    {
                        // Straight into the listener, as JUCE delivers them, so
                        // that JUCE's own listener lock is not counted.
                        for (const auto& c : everyParameterChange (round))
                        {
                            const juce::String id (c.id);
                            long heap = 0, locks = 0;
                            {
                                Watch watch;
                                processor.parameterChanged (id, c.value);
                                heap = watch.heap();
                                locks = watch.locks();
                            }

                            if (heap != 0 || locks != 0)
                                allocatingChanges.insert (c.id + std::string (" (direct)"));

                            heapInChanges += heap;
                            locksInDirectChanges += locks;
                        }
                    }
                }
            }
        });

        EXPECT_EQ (blocks, 2 * maxBlock);
        EXPECT_EQ (heapInBlocks, 0) << numChannels << " channels";
        EXPECT_EQ (heapInChanges, 0) << numChannels << " channels; changes that allocated or locked: "
                                     << [&] { std::string all; for (auto& id : allocatingChanges) all += id + " "; return all; }();
        EXPECT_EQ (locksInBlocks, 0) << numChannels << " channels";
        EXPECT_EQ (locksInDirectChanges, 0) << numChannels << " channels";

        // The watch itself sees what it should.
        {
            Watch watch;
            auto* leak = new std::vector<int> (100);
            delete leak;
            EXPECT_EQ (watch.heap(), 4);     // two blocks taken and given back
        }
    }
#endif
}

//==============================================================================
// One thread processes while another changes every parameter, switches Q
// tables, saves and restores whole states; the message loop runs the queued
// tree writes meanwhile. Every output sample must stay finite.
TEST (RealTime, ProcessingStaysFiniteWhileEverythingChangesOnOtherThreads)
{
    ProcessorHolder holder;
    auto& processor = *holder;
    processor.editorReady = 1;
    setParameter (processor, "bypass", 1.0f);
    processor.prepareToPlay (44100.0, 256);

    // Both states select Rand with a random table of their own, so that every
    // restore hands the audio thread another table.
    const auto withRandTable = [&processor] (float q)
    {
        for (const auto* id : { "abtn", "bbtn", "cbtn" })
            setParameter (processor, id, 0.0f);

        setParameter (processor, "randbtn", 1.0f);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        for (int k = 0; k < 14; ++k)
        {
            auto* child = xml->getChildByName ("QVALUES" + juce::String (k));
            child = child != nullptr ? child : xml->createNewChildElement ("QVALUES" + juce::String (k));
            child->setAttribute ("id", "q" + juce::String (k));
            child->setAttribute ("value", q + 0.1 * k);
        }

        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };

    const auto stateA = withRandTable (2.0f);
    for (const auto& c : everyParameterChange (1))
        setParameter (processor, c.id, c.value);
    const auto stateB = withRandTable (3.0f);

    std::atomic<bool> running { true };
    std::atomic<long> nonFinite { 0 }, blocks { 0 }, changes { 0 }, restores { 0 };

    std::thread audio ([&]
    {
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running.load())
        {
            const auto numSamples = 1 + random.nextInt (256);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, numSamples);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (block, midi);

            if (! allFinite (block))
                ++nonFinite;

            ++blocks;
        }
    });

    std::thread control ([&]
    {
        juce::Random random (12);
        int round = 0;

        while (running.load())
        {
            for (const auto& c : everyParameterChange (round))
            {
                auto* parameter = processor.treeState.getParameter (c.id);
                parameter->setValueNotifyingHost (random.nextFloat());
                ++changes;
            }

            if (round % 4 == 1)
            {
                const auto& state = round % 8 == 1 ? stateA : stateB;
                processor.setStateInformation (state.getData(), (int) state.getSize());
                ++restores;
            }

            if (round % 4 == 3)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }

            ++round;
        }
    });

    // Runs until every kind of work has happened many times over (the
    // deadline only ends a run that stalls).
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    while ((blocks.load() < 10000 || changes.load() < 30000 || restores.load() < 1000)
           && juce::Time::getMillisecondCounter() < deadline)
        testsupport::pumpMessages (10);

    running = false;
    audio.join();
    control.join();

    EXPECT_GE (blocks.load(), 10000);
    EXPECT_GE (changes.load(), 30000);
    EXPECT_GE (restores.load(), 1000);
    EXPECT_EQ (nonFinite.load(), 0);
}

//==============================================================================
// A Q table replaced on one thread reaches readers on others whole: every
// table written holds one value in all its entries and a length to match, so
// a torn read would show as a mix.
TEST (RealTime, QTablesReachOtherThreadsWhole)
{
    // The starting table keeps the rule too (14 entries of 14), since readers
    // may see it before either writer has stored anything.
    juce::Array<float> initial;
    initial.insertMultiple (0, (float) QTableValues::capacity, QTableValues::capacity);
    SharedQTable shared (initial);
    std::atomic<bool> running { true };
    std::atomic<long> torn { 0 }, reads { 0 };

    auto writer = [&] (int seed)
    {
        for (int round = 0; running.load(); ++round)
        {
            QTableValues table;
            table.size = 1 + (round + seed) % QTableValues::capacity;
            table.values.fill ((float) table.size);
            shared.store (table);
        }
    };

    auto reader = [&]
    {
        while (running.load())
        {
            const auto table = shared.load();
            bool whole = table.size >= 1 && table.size <= QTableValues::capacity;

            for (int i = 0; whole && i < table.size; ++i)
                whole = table.values[(size_t) i] == (float) table.size;

            torn += whole ? 0 : 1;
            ++reads;
        }
    };

    std::thread writers[] { std::thread (writer, 0), std::thread (writer, 5) };
    std::thread readers[] { std::thread (reader), std::thread (reader) };

    // Until the readers have made plenty of reads (the deadline only ends a
    // run that stalls).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (reads.load() < 200000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    running = false;

    for (auto& t : writers) t.join();
    for (auto& t : readers) t.join();

    EXPECT_GE (reads.load(), 200000);
    EXPECT_EQ (torn.load(), 0);
}
