/*
 * Checks how the processor treats whole blocks: when it passes the input, how it fades in and out
 * of processing, and what it does with empty, overlong or overwide blocks and with impossible
 * preparations. Most tests run two processors through the same steps except the one under test and
 * compare their outputs bit for bit, so both must get the same audio and the same settings in the
 * same order. The "bypass" parameter works as an engage switch here: 1 processes, 0 passes the
 * input. A fade depends on the value stored from the block before, which is why preparation and
 * empty blocks matter so much. The last two tests look inside, at the wet buffer and the delay
 * lines.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
    // The tests fill this by position, as in { 2, 44100.0, 128, 0.0f }, so the order of the fields
    // matters; fields left out at the end keep their defaults.
    struct Settings
    {
        int numChannels = 2;
        double rate = 44100.0;
        int blockSize = 128;
        float engagedAtPreparation = 0.0f;
        float wetDry = 0.7f;
    };

    // Parameters are set before prepareToPlay, so the engine starts on them: with an engage value
    // of 1 the first block is expected to be fully processed, with no fade into it.
    std::unique_ptr<ProcessorHolder> prepared (const Settings& s)
    {
        auto holder = std::make_unique<ProcessorHolder> (s.numChannels);
        auto& p = **holder;
        setParameter (p, "wetdry", s.wetDry);
        setParameter (p, "bypass", s.engagedAtPreparation);
        p.prepareToPlay (s.rate, s.blockSize);
        return holder;
    }

    // JUCE's gain ramps are the reference for the engage fade.
    juce::AudioBuffer<float> referenceFade (const juce::AudioBuffer<float>& fadingOut, const juce::AudioBuffer<float>& fadingIn)
    {
        // Starts from the incoming signal and adds the outgoing one. JUCE steps a ramp by 1/n and
        // does not reach its end value within the block: for n = 4 the incoming gains are 0, 0.25,
        // 0.5, 0.75 and the outgoing ones 1, 0.75, 0.5, 0.25. A block of one sample is therefore
        // the outgoing signal alone. Results are compared bit for bit, so the arithmetic has to be
        // kept as it is.
        auto result = fadingIn;
        const auto n = result.getNumSamples();

        for (int channel = 0; channel < result.getNumChannels(); ++channel)
            result.applyGainRamp (channel, 0, n, 0.0f, 1.0f);

        for (int channel = 0; channel < result.getNumChannels(); ++channel)
            result.addFromWithRamp (channel, 0, fadingOut.getReadPointer (channel), n, 1.0f, 0.0f);

        return result;
    }
}

//==============================================================================
TEST (BlockProcessing, NotEngagedPassesTheInputBitForBit)
{
    for (int numChannels : { 1, 2 })
    {
        ProcessorHolder processor (numChannels);
        processor->prepareToPlay (48000.0, 512);

        // The sizes vary within one preparation, with an empty block before the last one, so a
        // block that upset the next would show.
        for (int numSamples : { 512, 1, 77, 0, 300 })
        {
            const auto input = makeNoise (numChannels, numSamples, (unsigned) numSamples, 1.0f);
            auto output = input;
            process (*processor, output);
            EXPECT_TRUE (bitEqual (output, input)) << numChannels << " channels, " << numSamples << " samples";
        }
    }
}

// `steady` is engaged from preparation on, so its output is the processed signal that `engaging`
// has to fade towards.
TEST (BlockProcessing, EngagingFadesFromTheInputToTheProcessedBlock)
{
    for (int numChannels : { 1, 2 })
    {
        for (int numSamples : { 128, 1, 57 })
        {
            auto engaging = prepared ({ numChannels, 44100.0, 128, 0.0f });
            auto steady = prepared ({ numChannels, 44100.0, 128, 1.0f });

            // Set after preparation, so the next block finds a stored value of 0 and a current one
            // of 1, which is what starts the fade.
            setParameter (**engaging, "bypass", 1.0f);

            const auto input = makeNoise (numChannels, numSamples, 20);
            auto faded = input, processed = input;
            process (**engaging, faded);
            process (**steady, processed);

            // Without this, an engine that did nothing would pass: a fade from the input to an
            // equal signal proves little.
            EXPECT_FALSE (bitEqual (processed, input));
            EXPECT_TRUE (bitEqual (faded, referenceFade (input, processed))) << numChannels << ", " << numSamples;

            for (int channel = 0; channel < numChannels; ++channel)
                EXPECT_EQ (faded.getSample (channel, 0), input.getSample (channel, 0));

            // From the next block on, the processed signal alone.
            const auto next = makeNoise (numChannels, 128, 21);
            // Equality here also shows that the fade left the engine itself in the same state as
            // one that never faded.
            auto a = next, b = next;
            process (**engaging, a);
            process (**steady, b);
            EXPECT_TRUE (bitEqual (a, b)) << numChannels << ", " << numSamples;
        }
    }
}

// The mirror image of the test above, except that both engines first process a block, so the
// release starts from filters and delays that have already heard sound.
TEST (BlockProcessing, ReleasingFadesFromTheProcessedBlockToTheInput)
{
    for (int numChannels : { 1, 2 })
    {
        for (int numSamples : { 128, 1, 90 })
        {
            auto releasing = prepared ({ numChannels, 48000.0, 128, 1.0f });
            auto steady = prepared ({ numChannels, 48000.0, 128, 1.0f });

            const auto first = makeNoise (numChannels, 128, 22);
            auto a = first, b = first;
            process (**releasing, a);
            process (**steady, b);

            // Only `releasing` is switched off; `steady` goes on and supplies the processed signal
            // that the fade has to start from.
            setParameter (**releasing, "bypass", 0.0f);

            const auto input = makeNoise (numChannels, numSamples, 23);
            auto faded = input, processed = input;
            process (**releasing, faded);
            process (**steady, processed);

            EXPECT_TRUE (bitEqual (faded, referenceFade (processed, input))) << numChannels << ", " << numSamples;

            for (int channel = 0; channel < numChannels; ++channel)
                EXPECT_EQ (faded.getSample (channel, 0), processed.getSample (channel, 0));

            // The fade takes exactly one block, however short: after a one-sample fade, which is
            // all processed signal, this block must already be the bare input.
            const auto next = makeNoise (numChannels, 128, 24);
            auto untouched = next;
            process (**releasing, untouched);
            EXPECT_TRUE (bitEqual (untouched, next));
        }
    }
}

TEST (BlockProcessing, AnEmptyBlockStoresTheEngageValueSoNoFadeIsCarriedOver)
{
    auto engaging = prepared ({ 2, 44100.0, 256, 0.0f });
    auto steady = prepared ({ 2, 44100.0, 256, 1.0f });
    setParameter (**engaging, "bypass", 1.0f);

    // Both processors get the empty block, so the engage value they were prepared with remains the
    // only difference between them.
    for (auto* holder : { engaging.get(), steady.get() })
    {
        juce::AudioBuffer<float> empty (2, 0);
        process (**holder, empty);
    }

    // The empty block has taken over the new value. The next block then finds 1 before and 1 now,
    // so it must be processed from its first sample, as `steady` is.
    EXPECT_EQ ((*engaging)->previousBypass.load(), 1.0f);

    const auto input = makeNoise (2, 256, 25);
    auto a = input, b = input;
    process (**engaging, a);
    process (**steady, b);
    EXPECT_TRUE (bitEqual (a, b));
}

// A host that only flushes parameters may hand an empty block whose channel
// pointers are null; no case may touch them.
TEST (BlockProcessing, AnEmptyBlockWithoutChannelMemoryIsNeverRead)
{
    for (float engageBefore : { 0.0f, 1.0f })
    {
        // The four pairs cover staying off, engaging, releasing and staying on, each of which is a
        // case of its own in the processor.
        for (float engageNow : { 0.0f, 1.0f })
        {
            auto holder = prepared ({ 2, 44100.0, 256, engageBefore });
            setParameter (**holder, "bypass", engageNow);
            setParameter (**holder, "noise", 1.0f);

            float* const channels[2] { nullptr, nullptr };
            juce::AudioBuffer<float> empty (channels, 2, 0);
            process (**holder, empty);

            EXPECT_EQ ((*holder)->previousBypass.load(), engageNow);
        }
    }
}

// A value must lie clearly on one side of 0.5 to count as on or off, and this holds for the stored
// value as well as the current one. At 0.5 exactly, or for NaN, which fails every ordered
// comparison, no case applies and the input stays as it is.
TEST (BlockProcessing, AnEngageValueOfOneHalfOrNotANumberProcessesNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float engage, previous; };

    for (const auto& c : { Case { 0.5f, 0.0f }, Case { 0.5f, 1.0f }, Case { 1.0f, 0.5f }, Case { 0.0f, 0.5f },
                           Case { nan, 1.0f }, Case { 1.0f, nan } })
    {
        auto holder = prepared ({ 2, 44100.0, 128, 0.0f });
        auto& processor = **holder;
        // Written straight into the atomics, because the parameter has a step of 1 and would snap
        // 0.5 to 0 or 1.
        processor.valueBypassButton = c.engage;
        processor.previousBypass = c.previous;

        const auto input = makeNoise (2, 128, 26);
        auto output = input;
        process (processor, output);
        EXPECT_TRUE (bitEqual (output, input)) << c.engage << " after " << c.previous;
    }
}

//==============================================================================
// A block longer than prepared runs the wet road in pieces, but the engage
// fade, the output-gain glide and the level values span the whole block: the
// result is exactly that of a preparation that covers the block.
TEST (BlockProcessing, ABlockLongerThanPreparedSoundsAsIfPreparedForIt)
{
    // `prepared` and `reference` are the block sizes of the two preparations; `before` and
    // `during` are the engage values ahead of and within the long block.
    struct Case { const char* name; int prepared, reference, numSamples; float before, during; };

    // No length is a whole multiple of its prepared size: 1000 is 15 times 64 and 40 more, 333 is
    // 3 times 100 and 33 more. The reference always covers the length, and the last two cases go
    // past 4096 samples.
    const Case cases[] {
        { "steady",                64,  1000, 1000, 1.0f, 1.0f },
        { "engaging",              64,  1000, 1000, 0.0f, 1.0f },
        { "releasing",             100, 333,  333,  1.0f, 0.0f },
        { "beyond 4096",           64,  5000, 5000, 1.0f, 1.0f },
        { "engaging beyond 4096",  512, 9000, 9000, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        for (int numChannels : { 1, 2 })
        {
            auto small = prepared ({ numChannels, 48000.0, c.prepared, 1.0f, 0.4f });
            auto large = prepared ({ numChannels, 48000.0, c.reference, 1.0f, 0.4f });

            for (auto* holder : { small.get(), large.get() })
            {
                auto& p = **holder;
                setParameter (p, "noise", 0.0f);
                setParameter (p, "ldelay", 0.003f);
                setParameter (p, "rdelay", 0.02f);

                // This block fits both preparations, so the two engines enter the long block with
                // the same history.
                auto warm = makeNoise (numChannels, c.prepared, 27);
                process (p, warm);

                // The empty block stores `before` as the previous engage value without any audio
                // being processed. Setting `during` after it makes the long block the one that
                // fades: in "engaging" it finds 0 stored and 1 current.
                setParameter (p, "bypass", c.before);
                juce::AudioBuffer<float> empty (numChannels, 0);
                process (p, empty);
                setParameter (p, "bypass", c.during);
                setParameter (p, "outvol", 1.5f);     // glides over the long block
            }

            const auto input = makeNoise (numChannels, c.numSamples, 28);
            auto a = input, b = input;
            process (**small, a);
            process (**large, b);

            // Checked separately because two outputs with the same NaN bits would still count as
            // equal.
            EXPECT_TRUE (allFinite (a)) << c.name;
            EXPECT_TRUE (bitEqual (a, b)) << c.name << ", " << numChannels << " channels";
            // Levels and final gain must match exactly: a value taken from the last piece alone,
            // or a glide restarted for each piece, would differ from the reference.
            EXPECT_EQ ((*small)->rmsLeft.load(), (*large)->rmsLeft.load()) << c.name;
            EXPECT_EQ ((*small)->peakLeft.load(), (*large)->peakLeft.load()) << c.name;
            EXPECT_EQ ((*small)->masterGain->getCurrent(), (*large)->masterGain->getCurrent()) << c.name;
        }
    }
}

// Only finite output is asked for here, not a particular sound. The channel counts go above and
// below what was prepared, so work sized by the buffer instead of the preparation would run past
// its memory.
TEST (BlockProcessing, MoreChannelsThanPreparedNeverReachPastTheBuffers)
{
    // Prepared mono, then the host switches to stereo without preparing again.
    auto holder = prepared ({ 1, 44100.0, 256, 1.0f });
    auto& processor = **holder;

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (stereo));

    for (int numChannels : { 2, 4, 1 })
    {
        auto buffer = makeNoise (numChannels, 256, 29);
        process (processor, buffer);
        EXPECT_TRUE (allFinite (buffer)) << numChannels;
    }

    // Prepared stereo, handed a buffer with more channels than the bus.
    auto wide = prepared ({ 2, 44100.0, 256, 1.0f });
    // Beyond the preparation in both directions: four channels against two and 300 samples against
    // 256.
    auto buffer = makeNoise (4, 300, 30);
    process (**wide, buffer);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (BlockProcessing, APreparationWithImpossibleFiguresChangesNothing)
{
    struct Case { double rate; int blockSize; };

    // Two seconds at a rate of 1.0e10 would take 20,000,000,000 samples for a single delay line.
    // NaN and infinity are listed on their own because a plain test for a rate of zero or less
    // lets both through.
    const Case cases[] {
        { 0.0, 512 }, { -44100.0, 512 }, { std::numeric_limits<double>::quiet_NaN(), 512 },
        { std::numeric_limits<double>::infinity(), 512 }, { 44100.0, 0 }, { 44100.0, -64 },
        // Figures no host uses, for which two-second delay lines or the work
        // buffers would not fit in memory.
        { 1.0e10, 512 }, { 44100.0, std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        // Before any valid preparation: audio passes untouched, even engaged.
        ProcessorHolder fresh;
        setParameter (*fresh, "bypass", 1.0f);
        fresh->prepareToPlay (c.rate, c.blockSize);

        // These are the figures a processor holds before any valid preparation, so a refused one
        // must leave them alone.
        EXPECT_EQ (fresh->storedSampleRate.load(), 44100.0);
        EXPECT_EQ (fresh->storedBlockSize.load(), 512);

        const auto input = makeNoise (2, 256, 31);
        auto output = input;
        process (*fresh, output);
        EXPECT_TRUE (bitEqual (output, input)) << c.rate << ", " << c.blockSize;

        // After a valid one: the engine keeps running as prepared.
        auto valid = prepared ({ 2, 48000.0, 256, 1.0f });
        // `reference` never sees the bad figures. Equal output then means the refused call neither
        // reset nor resized anything that can be heard.
        auto reference = prepared ({ 2, 48000.0, 256, 1.0f });
        (*valid)->prepareToPlay (c.rate, c.blockSize);

        EXPECT_EQ ((*valid)->storedSampleRate.load(), 48000.0);
        EXPECT_EQ ((*valid)->storedBlockSize.load(), 256);

        auto a = input, b = input;
        process (**valid, a);
        process (**reference, b);
        EXPECT_TRUE (bitEqual (a, b)) << c.rate << ", " << c.blockSize;
    }
}

//==============================================================================
TEST (OddEvenSumming, OneBandUpIsHeardOnTheChannelsOfTheRoutingTable)
{
    enum Heard { left, right, both };

    // Split road: odd bands left, even bands right, low- and high-pass on both.
    const Heard split[14] { both, left, right, left, right, left, right, left, right, left, right, left, right, both };

    struct Road { const char* name; int numChannels; float oddEven; };

    // The split needs a value below 0.5: 0.5 itself sums every band on both sides.
    for (const auto& road : { Road { "split", 2, 0.0f }, Road { "Odd/Even on", 2, 1.0f },
                              Road { "Odd/Even at exactly 0.5", 2, 0.5f }, Road { "mono", 1, 0.0f } })
    {
        for (int path = 0; path < 14; ++path)
        {
            auto holder = prepared ({ road.numChannels, 44100.0, 512, 1.0f, 1.0f });
            auto& processor = **holder;
            setParameter (processor, "togbtn", road.oddEven);

            // One path is fully up and the other thirteen are at 0, so energy in the wet buffer
            // can come from that path alone.
            for (int other = 0; other < 14; ++other)
                setParameter (processor, levelParameterIds()[other], other == path ? 1.0f : 0.0f);

            auto buffer = makeNoise (road.numChannels, 512, (unsigned) path);
            process (processor, buffer);

            const auto& wet = processor.wetBuffer;
            // An assertion that ends the test, because the loop below reads this many channels.
            ASSERT_EQ (wet.getNumChannels(), road.numChannels);

            for (int channel = 0; channel < road.numChannels; ++channel)
            {
                // For a band on one side, the last line asks whether "is left" and "is channel 0"
                // agree. Path 1 is left: channel 0 gives true == true and is heard, channel 1
                // gives true == false and must be silent. Path 2 is right, so channel 1 gives
                // false == false and is heard.
                const bool expected = road.numChannels == 1 || road.oddEven >= 0.5f || split[path] == both
                                      || (split[path] == left) == (channel == 0);
                const auto energy = channelEnergy (wet, channel);

                // Silence is compared with exactly 0, so even a very faint leak from another side
                // fails.
                if (expected)
                    EXPECT_GT (energy, 0.0f) << road.name << ", " << levelParameterIds()[path] << ", channel " << channel;
                else
                    EXPECT_EQ (energy, 0.0f) << road.name << ", " << levelParameterIds()[path] << ", channel " << channel;
            }
        }
    }
}

TEST (OddEvenSumming, TheDelaysStandStillWhileOddEvenIsOn)
{
    // Left delay 0.01 s. A processor that spends blocks with Odd/Even on
    // resumes its delays exactly where a processor without those blocks is.
    auto paused = prepared ({ 2, 44100.0, 256, 1.0f, 1.0f });
    auto direct = prepared ({ 2, 44100.0, 256, 1.0f, 1.0f });

    for (auto* holder : { paused.get(), direct.get() })
    {
        auto& p = **holder;
        setParameter (p, "ldelay", 0.01f);
        setParameter (p, "rdelay", 0.02f);
        setParameter (p, "togbtn", 0.0f);
        for (int path = 1; path < 13; ++path)
            setParameter (p, levelParameterIds()[path], 0.0f);
    }

    // Low-pass and high-pass only; the filter states after the pause differ,
    // so compare the delay lines rather than the sound.
    auto burst = makeNoise (2, 256, 32);
    // The same burst puts the same content into both pairs of delay lines. From here on only
    // `paused` gets more audio.
    auto a = burst, b = burst;
    process (**paused, a);
    process (**direct, b);

    setParameter (**paused, "togbtn", 1.0f);
    // Contents and write position are both kept, since equal contents alone would not show that
    // the position had moved.
    const auto lineBefore = (*paused)->leftRightDelay->getLine (0);
    const auto writeBefore = (*paused)->leftRightDelay->getWriteIndex (0);

    // Five blocks are 1280 samples, more than either delay (441 and 882 samples at 44100 Hz), so a
    // line that kept running would have replaced all the sound it was due to play.
    for (int block = 0; block < 5; ++block)
    {
        auto more = makeNoise (2, 256, 33 + (unsigned) block);
        process (**paused, more);
    }

    EXPECT_EQ ((*paused)->leftRightDelay->getWriteIndex (0), writeBefore);
    EXPECT_TRUE ((*paused)->leftRightDelay->getLine (0) == lineBefore);
    // `direct` has heard the burst and nothing else, so equal lines mean that none of the five
    // blocks got into the paused one.
    EXPECT_TRUE ((*paused)->leftRightDelay->getLine (0) == (*direct)->leftRightDelay->getLine (0));
}
