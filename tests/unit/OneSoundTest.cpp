// One state, one sound: an instance plays what its parameters and buttons
// hold, whether it is fresh, restored from a state, or moved there by hand.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace enginetest;

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    void restoreBlock (Processor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock save (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // `numBlocks` blocks of stereo noise, the same for every instance given
    // the same seed.
    juce::AudioBuffer<float> render (Processor& processor, unsigned seed, int numBlocks)
    {
        juce::AudioBuffer<float> output (2, numBlocks * blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            auto buffer = makeNoise (2, blockSize, seed + (unsigned) block);
            process (processor, buffer);

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, block * blockSize, buffer, channel, 0, blockSize);
        }

        return output;
    }
}

//==============================================================================
// "ldelay" and "rdelay" start at 1 ms and "outvol" at 0.50018865: the values
// the parameters snap their defaults to. Split mode (Odd/Even off, stereo)
// with the mix half wet, where a delay of 1 ms against none makes a comb.
TEST (OneSound, AParameterAtItsDefaultSoundsAlikeFreshMovedBackAndRestored)
{
    // The output gain acts behind every filter: moved back, it keeps nothing
    // of its history.
    struct Case { const char* id; float away; bool historyInTheFilters; };
    const Case cases[] { { "ldelay", 0.05f, true }, { "rdelay", 0.02f, true }, { "outvol", 2.0f, false } };

    for (const auto& c : cases)
    {
        for (const bool restoreFirst : { true, false })
        {
            SCOPED_TRACE (juce::String (c.id) + (restoreFirst ? ", restored before preparation" : ", restored after preparation"));
            ProcessorHolder fresh, moved, restored;

            for (auto* processor : { &*fresh, &*moved })
            {
                setParameter (*processor, "bypass", 1.0f);
                setParameter (*processor, "wetdry", 0.5f);
                processor->prepareToPlay (sampleRate, blockSize);
            }

            // Moved away, played there, and moved back to where it started.
            const auto start = fresh->treeState.getRawParameterValue (c.id)->load();
            setParameter (*moved, c.id, c.away);
            render (*moved, 1, 10);
            setParameter (*moved, c.id, start);
            render (*moved, 11, 10);
            ASSERT_EQ (moved->treeState.getRawParameterValue (c.id)->load(), start);

            render (*fresh, 1, 20);

            const auto movedState = save (*moved);

            if (restoreFirst)
            {
                restoreBlock (*restored, movedState);
                restored->prepareToPlay (sampleRate, blockSize);
            }
            else
            {
                restored->prepareToPlay (sampleRate, blockSize);
                restoreBlock (*restored, movedState);
            }

            // The same input history for all three; the mix's glide after a
            // restore into a prepared instance is over by its end.
            render (*restored, 1, 20);

            const auto fromFresh = render (*fresh, 100, 40);
            const auto fromMoved = render (*moved, 100, 40);
            const auto fromRestored = render (*restored, 100, 40);

            EXPECT_TRUE (bitEqual (fromFresh, fromRestored));

            // A moved delay leaves a float residue of its history in the
            // output high-pass (about -70 dB); a delay played at another
            // length than the fresh one's stands far above it.
            if (c.historyInTheFilters)
                EXPECT_LT (testsupport::differenceDecibels (fromFresh, fromMoved), -50.0);
            else
                EXPECT_TRUE (bitEqual (fromFresh, fromMoved));

            EXPECT_TRUE (save (*fresh) == movedState);
            EXPECT_TRUE (save (*restored) == movedState);
        }
    }
}

//==============================================================================
// A host's own controls can turn the lit pattern button off. With none lit
// table A plays, the pattern a new instance starts with, by every road; the
// buttons stay as they were set.
namespace
{
    const char* const buttonIds[] { "abtn", "bbtn", "cbtn", "randbtn" };

    // A table no fixed one holds, for Rand.
    juce::Array<float> randomTable()
    {
        juce::Array<float> values;

        for (int k = 0; k < 14; ++k)
            values.add (2.0f + 0.25f * (float) k);

        return values;
    }

    // A state with button `lit` on (-1: none) and the others off, holding
    // the random table.
    juce::MemoryBlock buttonsState (int lit)
    {
        juce::String xml = "<KerrowQam>";

        for (int i = 0; i < 4; ++i)
            xml << "<PARAM id=\"" << buttonIds[i] << "\" value=\"" << (i == lit ? "1" : "0") << "\"/>";

        const auto table = randomTable();

        for (int k = 0; k < table.size(); ++k)
            xml << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (table[k]) << "\"/>";

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml + "</KerrowQam>"), block);
        return block;
    }

    juce::Array<float> tableOf (int button)
    {
        switch (button)
        {
            case 1:  return juce::Array<float> (Processor::qTableB.data(), 14);
            case 2:  return juce::Array<float> (Processor::qTableC.data(), 14);
            case 3:  return randomTable();
            default: return juce::Array<float> (Processor::qTableA.data(), 14);
        }
    }

    // The second sections of the fourteen paths, as the design left them.
    std::vector<Coefficients> pathDesign (Processor& processor)
    {
        std::vector<Coefficients> design;

        for (int path = 0; path < 14; ++path)
            design.push_back (coefficientsOf (pathChain (processor, path).get<2>()));

        return design;
    }
}

TEST (OneSound, WithNoPatternButtonLitTableAPlaysByEveryRoad)
{
    // What table A sounds like: a fresh instance, A lit as it starts.
    ProcessorHolder reference;
    reference->prepareToPlay (sampleRate, blockSize);
    render (*reference, 1, 1);
    ASSERT_EQ (reference->getActiveQTable(), tableOf (0));

    enum class Road { restoreIntoFreshBeforePreparation, restoreIntoFreshAfterPreparation, restoreIntoRunning, turnOffInRunning };

    for (int before = 0; before < 4; ++before)
    {
        for (const auto road : { Road::restoreIntoFreshBeforePreparation, Road::restoreIntoFreshAfterPreparation,
                                 Road::restoreIntoRunning, Road::turnOffInRunning })
        {
            if (before != 0 && (road == Road::restoreIntoFreshBeforePreparation || road == Road::restoreIntoFreshAfterPreparation))
                continue;

            SCOPED_TRACE (juce::String (buttonIds[before]) + " lit before, road " + juce::String ((int) road));
            ProcessorHolder processor;

            switch (road)
            {
                case Road::restoreIntoFreshBeforePreparation:
                    restoreBlock (*processor, buttonsState (-1));
                    processor->prepareToPlay (sampleRate, blockSize);
                    break;

                case Road::restoreIntoFreshAfterPreparation:
                    processor->prepareToPlay (sampleRate, blockSize);
                    restoreBlock (*processor, buttonsState (-1));
                    break;

                case Road::restoreIntoRunning:
                case Road::turnOffInRunning:
                    restoreBlock (*processor, buttonsState (before));
                    processor->prepareToPlay (sampleRate, blockSize);
                    render (*processor, 1, 1);
                    ASSERT_EQ (processor->getActiveQTable(), tableOf (before));

                    if (road == Road::restoreIntoRunning)
                        restoreBlock (*processor, buttonsState (-1));
                    else
                        setParameter (*processor, buttonIds[before], 0.0f);

                    break;
            }

            render (*processor, 2, 1);
            EXPECT_EQ (processor->getActiveQTable(), tableOf (0));
            EXPECT_EQ (pathDesign (*processor), pathDesign (*reference));

            // A later preparation finds the same.
            processor->prepareToPlay (sampleRate, blockSize);
            EXPECT_EQ (processor->getActiveQTable(), tableOf (0));

            // Nothing lit a button: the lamps show none.
            for (auto* id : buttonIds)
                EXPECT_EQ (processor->treeState.getRawParameterValue (id)->load(), 0.0f) << id;
        }
    }
}
