#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

using namespace enginetest;

namespace
{
    struct Mirror { const char* id; std::atomic<float> Processor::* mirror; };

    const Mirror mirrors[] {
        { "lpass", &Processor::valueLowPass },       { "hpass", &Processor::valueHighPass },
        { "125hz", &Processor::value125Hz },         { "175hz", &Processor::value175Hz },
        { "250hz", &Processor::value250Hz },         { "350hz", &Processor::value350Hz },
        { "500hz", &Processor::value500Hz },         { "750hz", &Processor::value750Hz },
        { "1000hz", &Processor::value1000Hz },       { "1400hz", &Processor::value1400Hz },
        { "2000hz", &Processor::value2000Hz },       { "2800hz", &Processor::value2800Hz },
        { "4000hz", &Processor::value4000Hz },       { "5600hz", &Processor::value5600Hz },
        { "togbtn", &Processor::valueToggleButton }, { "wetdry", &Processor::valueWetDry },
        { "bypass", &Processor::valueBypassButton }, { "pIndex", &Processor::currentPresetIndex },
        { "abtn", &Processor::valueAButton },        { "bbtn", &Processor::valueBButton },
        { "cbtn", &Processor::valueCButton },        { "randbtn", &Processor::valueRandButton },
        { "outvol", &Processor::valueOutputGain },   { "ldelay", &Processor::valueLeftDelay },
        { "rdelay", &Processor::valueRightDelay },   { "noise", &Processor::valueFloorNoise },
        { "morphS", &Processor::valueMorphingSlider },
    };

    std::vector<float> readMirrors (Processor& processor)
    {
        std::vector<float> values;
        for (const auto& m : mirrors)
            values.push_back ((processor.*(m.mirror)).load());
        return values;
    }

    // The random Q table the draw must give for a clock reading: Park and
    // Miller's minimal standard generator, multiplier 48271.
    juce::Array<float> expectedDraw (uint32_t seconds, int count = 14)
    {
        const float qLow = 1.9318516f, qHigh = 5.7368565f;
        uint64_t x = seconds % 2147483647u;
        if (x == 0)
            x = 1;

        juce::Array<float> table;

        for (int k = 0; k < count; ++k)
        {
            x = (x * 48271u) % 2147483647u;
            const float u = (float) (x - 1) * 4.656612873077393e-10f;
            const float range = qHigh - qLow;
            const float scaled = u * range;
            table.add (scaled + qLow);
        }

        return table;
    }

    uint32_t now()    { return (uint32_t) std::time (nullptr); }

    // A draw reads the clock once, between the test's two readings around the
    // change that made it: any second from the first to the last, however
    // many a stalled test lets pass.
    bool drawnInSecondsFrom (const juce::Array<float>& table, uint32_t first, uint32_t last)
    {
        for (auto seconds = first; seconds <= last; ++seconds)
            if (table == expectedDraw (seconds))
                return true;

        return false;
    }

    // The instance writes a queued draw into its tree, and finishes a restore
    // made off the message thread there, on a timer of its own every 100 ms:
    // once every timer due within that has fired, what it had to write is
    // written.
    ::testing::AssertionResult pumpPastTheInstancesTreeWrites()
    {
        return testsupport::pumpPastTimers (100);
    }

    // The XML text of a state block (behind its 8-byte header).
    juce::String stateText (const juce::MemoryBlock& block)
    {
        if (block.getSize() <= 9)
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    int countQValueChildren (const juce::ValueTree& root)
    {
        int count = 0;
        for (int i = 0; i < root.getNumChildren(); ++i)
            if (root.getChild (i).getType().toString().startsWith ("QVALUES"))
                ++count;
        return count;
    }

    juce::Array<float> treeQValues (const juce::ValueTree& root)
    {
        juce::Array<float> values;
        for (int k = 0; k < 14; ++k)
        {
            auto child = root.getChildWithName ("QVALUES" + juce::String (k));
            if (! child.isValid())
                break;
            values.add ((float) (double) child.getProperty ("value"));
        }
        return values;
    }
}

//==============================================================================
TEST (ParameterChanges, CountEveryChangeUpTo250AndSomeOnceMore)
{
    struct Case { int before; const char* id; float value; int after; };

    const Case cases[] {
        { 249, "lpass", 0.5f, 250 },  { 250, "lpass", 0.4f, 250 },  { 250, "abtn", 0.0f, 251 },
        { 251, "wetdry", 0.3f, 250 }, { 251, "noise", 1.0f, 251 },  { 0, "LPASS", 0.2f, 1 },
        { 7, "nothing", 1.0f, 8 },    { 0, "125hz", 0.3f, 1 },      { 0, "hpass", 0.3f, 1 },
        { 0, "5600hz", 0.3f, 1 },     { 0, "wetdry", 0.3f, 1 },     { 0, "togbtn", 1.0f, 2 },
        { 0, "bypass", 1.0f, 2 },     { 0, "pIndex", 3.0f, 2 },     { 0, "bbtn", 1.0f, 2 },
        { 0, "cbtn", 1.0f, 2 },       { 0, "randbtn", 1.0f, 2 },    { 0, "outvol", 1.0f, 2 },
        { 0, "ldelay", 0.01f, 2 },    { 0, "rdelay", 0.01f, 2 },    { 0, "morphS", 0.5f, 2 },
    };

    for (const auto& c : cases)
    {
        ProcessorHolder processor;
        processor->changeCounter = c.before;
        processor->parameterChanged (c.id, c.value);
        EXPECT_EQ (processor->changeCounter.load(), c.after) << c.before << " + " << c.id;
    }
}

TEST (ParameterChanges, EachIdentifierWritesItsOwnMirrorOnly)
{
    int index = 0;

    for (const auto& m : mirrors)
    {
        ProcessorHolder processor;
        auto before = readMirrors (*processor);
        const float value = juce::String (m.id) == "pIndex" ? 7.0f : 0.875f;

        processor->parameterChanged (m.id, value);

        before[(size_t) index++] = value;
        EXPECT_EQ (readMirrors (*processor), before) << m.id;
    }

    // Identifiers compare exactly: these match nothing.
    for (auto* id : { "LPASS", "Lpass", "700hz", "", "bypass " })
    {
        ProcessorHolder processor;
        const auto before = readMirrors (*processor);
        processor->parameterChanged (id, 0.25f);
        EXPECT_EQ (readMirrors (*processor), before) << "'" << id << "'";
    }
}

TEST (ParameterChanges, DriveTheMixerTheOutputGainAndTheDelays)
{
    ProcessorHolder processor;

    processor->parameterChanged ("wetdry", 1.5f);
    EXPECT_EQ (processor->valueWetDry.load(), 1.5f);     // the mirror is not limited

    processor->parameterChanged ("outvol", 1.0f);
    EXPECT_EQ (processor->valueOutputGain.load(), 1.0f);
    EXPECT_EQ (processor->masterGain->getTarget(), 1.0f);

    // Until the first preparation the delay line runs at 44.1 kHz.
    processor->parameterChanged ("ldelay", 0.001f);
    EXPECT_EQ (processor->leftRightDelay->getDelaySamples (0), 44u);

    processor->prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor->leftRightDelay->getDelaySamples (0), 48u);
    processor->parameterChanged ("rdelay", 0.099f);
    EXPECT_EQ (processor->leftRightDelay->getDelaySamples (1), 4752u);
    EXPECT_EQ (processor->leftRightDelay->getDelaySamples (0), 48u);

    // A level of 0 silences its path from the next block: with every level at
    // 0 the wet signal is silence.
    setParameter (*processor, "bypass", 1.0f);
    for (const auto& id : levelParameterIds())
        setParameter (*processor, id, 0.0f);

    auto buffer = makeNoise (2, 64, 40);
    process (*processor, buffer);
    EXPECT_EQ (channelEnergy (processor->wetBuffer, 0), 0.0f);
    EXPECT_EQ (channelEnergy (processor->wetBuffer, 1), 0.0f);
}

//==============================================================================
TEST (RandomQDraw, NothingIsDrawnBeforeTheEditorIsReady)
{
    ProcessorHolder processor;
    processor->prepareToPlay (44100.0, 64);
    const auto before = processor->qValuesRand.toArray();

    setParameter (*processor, "randbtn", 1.0f);
    setParameter (*processor, "randbtn", 0.0f);
    ASSERT_TRUE (pumpPastTheInstancesTreeWrites());

    EXPECT_EQ (processor->qValuesRand.toArray(), before);
    EXPECT_EQ (countQValueChildren (processor->treeState.state), 0);
}

TEST (RandomQDraw, DrawsFromTheClockSeededGeneratorIntoTheTableAndLaterIntoTheTree)
{
    ProcessorHolder processor;
    processor->prepareToPlay (44100.0, 64);
    processor->editorReady = 1;

    const auto activeBefore = processor->getActiveQTable();
    const auto childrenBefore = processor->treeState.state.getNumChildren();

    // A draw on a change to off: the random table changes, the sound does not.
    auto t0 = now();
    setParameter (*processor, "randbtn", 0.0f);
    setParameter (*processor, "randbtn", 1.0f);
    setParameter (*processor, "randbtn", 0.0f);
    auto t1 = now();

    const auto drawn = processor->qValuesRand.toArray();
    EXPECT_TRUE (drawnInSecondsFrom (drawn, t0, t1));

    for (auto q : drawn)
    {
        EXPECT_GE (q, 1.9318516f);
        EXPECT_LE (q, 5.7368565f);
    }

    // The tree is written on the message thread, all fourteen at once.
    ASSERT_TRUE (testsupport::pumpUntil ("the draw in the tree", [&]
    {
        return processor->treeState.state.getNumChildren() != childrenBefore;
    }));

    auto root = processor->treeState.state;
    ASSERT_EQ (root.getNumChildren(), childrenBefore + 14);

    for (int k = 0; k < 14; ++k)
    {
        auto child = root.getChild (childrenBefore + k);
        EXPECT_EQ (child.getType().toString(), "QVALUES" + juce::String (k));
        EXPECT_EQ (child.getProperty ("id").toString(), "q" + juce::String (k));
        EXPECT_EQ ((double) child.getProperty ("value"), (double) drawn[k]);
    }

    // Redrawn on the switch to on: now the table is heard, A being off.
    setParameter (*processor, "abtn", 0.0f);
    t0 = now();
    setParameter (*processor, "randbtn", 1.0f);
    t1 = now();

    const auto second = processor->qValuesRand.toArray();
    EXPECT_TRUE (drawnInSecondsFrom (second, t0, t1));
    EXPECT_EQ (processor->getActiveQTable(), second);
    EXPECT_NE (activeBefore, second);

    // A save right after the draw already carries it, and a later draw only
    // changes the values of the children it made.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    EXPECT_EQ (treeQValues (processor->treeState.state), second);
    EXPECT_EQ (processor->treeState.state.getNumChildren(), childrenBefore + 14);
    EXPECT_TRUE (stateText (state).contains ("QVALUES13"));
}

TEST (RandomQDraw, AQueuedTreeWriteIsDroppedWhenARestoreReplacedTheTree)
{
    ProcessorHolder processor;
    setParameter (*processor, "randbtn", 1.0f);     // not drawn: the editor is not ready

    // The state a host saved: Rand on with a table of its own.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_FALSE (stateText (saved).contains ("QVALUES"));
    const auto table = juce::Array<float> { 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 3.25f, 3.5f,
                                            3.75f, 4.0f, 4.25f, 4.5f, 4.75f, 5.0f, 5.25f };
    {
        auto xml = juce::parseXML (stateText (saved));
        ASSERT_NE (xml, nullptr);

        for (int k = 0; k < 14; ++k)
        {
            auto* child = xml->createNewChildElement ("QVALUES" + juce::String (k));
            child->setAttribute ("id", "q" + juce::String (k));
            child->setAttribute ("value", (double) table[k]);
        }

        juce::AudioProcessor::copyXmlToBinary (*xml, saved);
    }

    processor->editorReady = 1;
    setParameter (*processor, "randbtn", 0.0f);
    setParameter (*processor, "randbtn", 1.0f);

    // "randbtn" is 1 in the saved state too, so the restore draws nothing new;
    // the draw queued for the tree it replaced never lands on the new one.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (pumpPastTheInstancesTreeWrites());

    EXPECT_EQ (countQValueChildren (processor->treeState.state), 14);
    EXPECT_EQ (treeQValues (processor->treeState.state), table);
    EXPECT_EQ (processor->qValuesRand.toArray(), table);
}

//==============================================================================
// The random table is part of a user's sound: a restore that holds one (a
// host's, a preset load, an A/B switch) brings it back whole, plays it at once
// when the buttons select Rand, and draws nothing of its own.
namespace
{
    // A table no draw gives: 2.0 up to 5.25 in steps of 0.25, shifted by `offset`.
    juce::Array<float> stateTable (float offset)
    {
        juce::Array<float> values;

        for (int k = 0; k < 14; ++k)
            values.add (2.0f + 0.25f * (float) k + offset);

        return values;
    }

    // A state block that selects Rand (A off) and holds `table`, if any.
    juce::MemoryBlock randState (const juce::Array<float>& table, float wetDry = 0.5f)
    {
        juce::String xml = "<KerrowQam><PARAM id=\"abtn\" value=\"0\"/><PARAM id=\"randbtn\" value=\"1\"/>"
                           "<PARAM id=\"wetdry\" value=\"" + juce::String (wetDry) + "\"/>";

        for (int k = 0; k < table.size(); ++k)
            xml << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (table[k]) << "\"/>";

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml + "</KerrowQam>"), block);
        return block;
    }

    void restoreBlock (Processor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The Q values a saved state holds, in child order.
    juce::Array<float> savedQValues (Processor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = juce::parseXML (stateText (saved));
        juce::Array<float> values;

        if (xml != nullptr)
            for (auto* child : xml->getChildIterator())
                if (child->getTagName().startsWith ("QVALUES"))
                    values.add ((float) child->getDoubleAttribute ("value"));

        return values;
    }
}

TEST (RestoredQTable, IsPlayedAndSavedAsTheStateHoldsItWhetherRandTurnsOnOrWasOn)
{
    struct Case { int editorReady; bool randWasOn; };

    for (const auto c : { Case { 0, false }, Case { 1, false }, Case { 0, true }, Case { 1, true } })
    {
        SCOPED_TRACE (juce::String ("editorReady ") + juce::String (c.editorReady) + (c.randWasOn ? ", Rand on" : ", Rand off"));
        ProcessorHolder processor;
        processor->editorReady = c.editorReady;

        if (c.randWasOn)
        {
            // Rand already playing another table (drawn, or an earlier state's).
            restoreBlock (*processor, randState (stateTable (0.5f)));
            ASSERT_EQ (processor->getActiveQTable(), stateTable (0.5f));
        }

        restoreBlock (*processor, randState (stateTable (0.0f)));
        ASSERT_TRUE (pumpPastTheInstancesTreeWrites());

        EXPECT_EQ (processor->qValuesRand.toArray(), stateTable (0.0f));
        EXPECT_EQ (processor->getActiveQTable(), stateTable (0.0f));
        EXPECT_EQ (treeQValues (processor->treeState.state), stateTable (0.0f));
        EXPECT_EQ (savedQValues (*processor), stateTable (0.0f));
    }
}

TEST (RestoredQTable, ARestoreThatTurnsRandOnWithoutATableDrawsNothing)
{
    ProcessorHolder processor;
    processor->editorReady = 1;
    const auto before = processor->qValuesRand.toArray();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);     // "randbtn" 0, no table
    ASSERT_FALSE (stateText (saved).contains ("QVALUES"));

    restoreBlock (*processor, randState ({}));
    ASSERT_TRUE (pumpPastTheInstancesTreeWrites());

    EXPECT_FLOAT_EQ (processor->valueRandButton.load(), 1.0f);
    EXPECT_EQ (processor->qValuesRand.toArray(), before);
    EXPECT_EQ (countQValueChildren (processor->treeState.state), 0);

    // Back to the state without Rand: still nothing drawn, nothing kept.
    restoreBlock (*processor, saved);
    ASSERT_TRUE (pumpPastTheInstancesTreeWrites());
    EXPECT_EQ (processor->qValuesRand.toArray(), before);
    EXPECT_EQ (countQValueChildren (processor->treeState.state), 0);
}

TEST (RestoredQTable, AStateWithoutATableKeepsTheOneInUseAndAnotherButtonKeepsItsOwn)
{
    ProcessorHolder processor;
    processor->editorReady = 1;
    restoreBlock (*processor, randState (stateTable (0.25f)));

    // Rand stays selected, the state names no table: the one in use stays.
    restoreBlock (*processor, randState ({}, 0.3f));
    EXPECT_EQ (processor->qValuesRand.toArray(), stateTable (0.25f));
    EXPECT_EQ (processor->getActiveQTable(), stateTable (0.25f));

    // A state that selects B but carries a table: B plays, the table waits in
    // the random one for Rand.
    auto xml = juce::parseXML ("<KerrowQam><PARAM id=\"bbtn\" value=\"1\"/><PARAM id=\"randbtn\" value=\"0\"/>"
                               "<QVALUES0 id=\"q0\" value=\"3.5\"/></KerrowQam>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    restoreBlock (*processor, block);

    auto expected = stateTable (0.25f);
    expected.set (0, 3.5f);
    EXPECT_EQ (processor->qValuesRand.toArray(), expected);
    EXPECT_EQ (processor->getActiveQTable(), juce::Array<float> (Processor::qTableB.data(), 14));

    // A press of Rand outside a restore still draws, as before.
    const auto t0 = now();
    setParameter (*processor, "bbtn", 0.0f);
    setParameter (*processor, "randbtn", 1.0f);
    const auto t1 = now();
    const auto drawn = processor->qValuesRand.toArray();
    EXPECT_TRUE (drawnInSecondsFrom (drawn, t0, t1));
    EXPECT_EQ (processor->getActiveQTable(), drawn);
}

//==============================================================================
// Restored, saved, and restored in any other instance, a state plays the
// table it played: also when it holds no table of its own, or only part of
// one. Saved on the restoring thread (a host's own) before the message thread
// has come to the restore, too.
TEST (RestoredQTable, TheSavedStateBringsBackTheTablePlayedInAnyInstance)
{
    const auto tableB = juce::Array<float> (Processor::qTableB.data(), 14);

    auto withFirst = [] (juce::Array<float> table, float q0)
    {
        table.set (0, q0);
        return table;
    };

    struct Case
    {
        const char* name;
        juce::Array<float> earlier, state, played;
        bool savesATable;
    };

    const Case cases[] {
        { "a whole table",                  stateTable (0.5f), stateTable (0.0f), stateTable (0.0f),             true },
        { "no table, after a whole one",    stateTable (0.5f), {},                stateTable (0.5f),             true },
        { "QVALUES0 only, after a whole one", stateTable (0.5f), { 4.0f },        withFirst (stateTable (0.5f), 4.0f), true },
        { "QVALUES0 only, none before",     {},                { 4.0f },          withFirst (tableB, 4.0f),      true },
        { "no table, none ever",            {},                {},                tableB,                        false },
    };

    for (const auto& c : cases)
    {
        for (const bool onHostThread : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (onHostThread ? ", host thread" : ", message thread"));
            ProcessorHolder processor;

            if (! c.earlier.isEmpty())
                restoreBlock (*processor, randState (c.earlier));

            juce::MemoryBlock saved;
            auto restoreAndSave = [&]
            {
                restoreBlock (*processor, randState (c.state));
                processor->getStateInformation (saved);
            };

            if (onHostThread)
                std::thread (restoreAndSave).join();
            else
                restoreAndSave();

            EXPECT_EQ (processor->getActiveQTable(), c.played);
            EXPECT_EQ (stateText (saved).contains ("QVALUES"), c.savesATable);

            // A fresh instance, and one that played another table before (a
            // state that never had a table leaves that instance its own).
            for (const bool playedAnother : { false, true })
            {
                if (playedAnother && ! c.savesATable)
                    continue;

                ProcessorHolder other;

                if (playedAnother)
                    restoreBlock (*other, randState (stateTable (0.75f)));

                restoreBlock (*other, saved);
                EXPECT_EQ (other->getActiveQTable(), c.played) << (playedAnother ? "after another table" : "fresh");
            }

            // Once the message thread has come to it, the live tree says the same.
            ASSERT_TRUE (pumpPastTheInstancesTreeWrites());
            juce::MemoryBlock later;
            processor->getStateInformation (later);
            EXPECT_EQ (stateText (later), stateText (saved));
        }
    }
}

//==============================================================================
// A state may hold any of the fourteen Q values. Each plays at its own
// position k; the others come from the tables read before, else table B. The
// save keeps the state's own entries as they were written and adds the rest.
namespace
{
    using QChildren = std::vector<std::pair<juce::String, juce::String>>;   // tag, value text

    // Rand on (A off) with the given Q-value children, in that order.
    juce::MemoryBlock randStateWith (const QChildren& children)
    {
        juce::String xml = "<KerrowQam><PARAM id=\"abtn\" value=\"0\"/><PARAM id=\"randbtn\" value=\"1\"/>";

        for (const auto& [tag, value] : children)
            xml << "<" << tag << " id=\"q\" value=\"" << value << "\"/>";

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml + "</KerrowQam>"), block);
        return block;
    }

    QChildren qChildren (std::initializer_list<std::pair<int, const char*>> values)
    {
        QChildren children;

        for (const auto& [k, value] : values)
            children.push_back ({ "QVALUES" + juce::String (k), value });

        return children;
    }

    // The "value" texts of a saved state's Q-value children, by tag.
    std::map<juce::String, juce::StringArray> savedQTexts (Processor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        std::map<juce::String, juce::StringArray> texts;

        if (const auto xml = juce::parseXML (stateText (saved)))
            for (auto* child : xml->getChildIterator())
                if (child->getTagName().startsWithIgnoreCase ("QVALUES"))
                    texts[child->getTagName()].add (child->getStringAttribute ("value"));

        return texts;
    }
}

TEST (RestoredQTable, APartialTablePlaysEachValueAtItsPositionAndItsSaveKeepsTheStatesEntries)
{
    const auto tableB = juce::Array<float> (Processor::qTableB.data(), 14);

    struct Case
    {
        const char* name;
        QChildren state;
        std::vector<std::pair<int, float>> given;
    };

    QChildren allButFirst;
    std::vector<std::pair<int, float>> allButFirstValues;

    for (int k = 1; k < 14; ++k)
    {
        const auto value = 2.0f + 0.25f * (float) k;
        allButFirst.push_back ({ "QVALUES" + juce::String (k), juce::String (value) });
        allButFirstValues.push_back ({ k, value });
    }

    const Case cases[] {
        { "only the first",     qChildren ({ { 0, "4" } }),               { { 0, 4.0f } } },
        { "only a middle one",  qChildren ({ { 6, "4.5" } }),             { { 6, 4.5f } } },
        { "only the last",      qChildren ({ { 13, "4" } }),              { { 13, 4.0f } } },
        { "all but the first",  allButFirst,                              allButFirstValues },
        { "two apart",          qChildren ({ { 0, "3.5" }, { 2, "4" } }), { { 0, 3.5f }, { 2, 4.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto played = tableB;

        for (const auto& [k, value] : c.given)
            played.set (k, value);

        ProcessorHolder processor;
        restoreBlock (*processor, randStateWith (c.state));
        EXPECT_EQ (processor->getActiveQTable(), played);

        // The save holds each of the state's entries as it was written, and
        // one child for every other position.
        const auto texts = savedQTexts (*processor);
        EXPECT_EQ (texts.size(), 14u);

        for (const auto& [tag, value] : c.state)
            EXPECT_EQ (texts.count (tag) == 1 ? texts.at (tag) : juce::StringArray(), juce::StringArray (value)) << tag;

        // Another instance restored from the save plays the same table.
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        ProcessorHolder other;
        restoreBlock (*other, saved);
        EXPECT_EQ (other->getActiveQTable(), played);
    }
}

// A state may name position k twice, or in other letters: the reader takes
// the last child of the tag, compared ignoring case. A draw writes that child,
// so that what is saved after it plays the drawn table.
TEST (RestoredQTable, ADrawAfterARestoreWithARepeatedTagIsWhatTheSavePlays)
{
    struct Case { const char* name; QChildren state; };

    // Above the largest Q a draw gives (5.7368565), so that the draw always
    // replaces it.
    const auto repeated = 6.5f;

    // A whole table, position 3 named once more after it.
    auto wholeTableAnd = [repeated] (const juce::String& tag)
    {
        QChildren children;

        for (int k = 0; k < 14; ++k)
            children.push_back ({ "QVALUES" + juce::String (k), juce::String (stateTable (0.0f)[k]) });

        children.push_back ({ tag, juce::String (repeated) });
        return children;
    };

    const Case cases[] {
        { "QVALUES3 twice",                 wholeTableAnd ("QVALUES3") },
        { "QVALUES3, then qvalues3",        wholeTableAnd ("qvalues3") },
        { "qvalues3 alone, at position 3",  [repeated] { auto c = qChildren ({ { 0, "2" }, { 1, "2.25" }, { 2, "2.5" } });
                                                         c.push_back ({ "qvalues3", juce::String (repeated) });
                                                         return c; }() },
    };

    for (const auto& c : cases)
    {
        for (const bool savedOnHostThread : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (savedOnHostThread ? ", saved on a host thread" : ", saved on the message thread"));

            ProcessorHolder processor;
            processor->editorReady = 1;
            restoreBlock (*processor, randStateWith (c.state));
            ASSERT_EQ (processor->getActiveQTable()[3], repeated);

            // A press of Rand: a draw on each change.
            setParameter (*processor, "randbtn", 0.0f);
            setParameter (*processor, "randbtn", 1.0f);
            const auto drawn = processor->qValuesRand.toArray();
            ASSERT_EQ (processor->getActiveQTable(), drawn);
            ASSERT_NE (drawn[3], repeated);

            juce::MemoryBlock saved;

            if (savedOnHostThread)
                std::thread ([&] { processor->getStateInformation (saved); }).join();
            else
                processor->getStateInformation (saved);

            ProcessorHolder reloaded;
            restoreBlock (*reloaded, saved);
            EXPECT_EQ (reloaded->getActiveQTable(), drawn);

            // Once the message thread has written the draw into the live tree, too.
            ASSERT_TRUE (pumpPastTheInstancesTreeWrites());

            processor->getStateInformation (saved);
            ProcessorHolder again;
            restoreBlock (*again, saved);
            EXPECT_EQ (again->getActiveQTable(), drawn);
        }
    }
}

//==============================================================================
// A host's own controls can light two pattern buttons. The state then plays
// the table a preparation chooses, the first lit in the order A, B, C, Rand,
// whichever road it came by.
namespace
{
    juce::MemoryBlock buttonsState (const std::array<float, 4>& lit, const juce::Array<float>& table)
    {
        const char* ids[] { "abtn", "bbtn", "cbtn", "randbtn" };
        juce::String xml = "<KerrowQam>";

        for (size_t i = 0; i < 4; ++i)
            xml << "<PARAM id=\"" << ids[i] << "\" value=\"" << juce::String (lit[i]) << "\"/>";

        for (int k = 0; k < table.size(); ++k)
            xml << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (table[k]) << "\"/>";

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml + "</KerrowQam>"), block);
        return block;
    }
}

TEST (QTableSelection, TwoLitButtonsPlayTheFirstOfThemByAnyRoad)
{
    const char* ids[] { "abtn", "bbtn", "cbtn", "randbtn" };
    const auto randTable = stateTable (0.0f);
    const juce::Array<float> tables[] { juce::Array<float> (Processor::qTableA.data(), 14),
                                        juce::Array<float> (Processor::qTableB.data(), 14),
                                        juce::Array<float> (Processor::qTableC.data(), 14), randTable };

    enum class Road { restoreThenPrepare, prepareThenRestore, hostLightsTheSecond, hostLightsTheFirst };

    for (size_t first = 0; first < 4; ++first)
    {
        for (size_t second = first + 1; second < 4; ++second)
        {
            std::array<float, 4> both {}, firstOnly {}, secondOnly {};
            both[first] = both[second] = firstOnly[first] = secondOnly[second] = 1.0f;

            for (const auto road : { Road::restoreThenPrepare, Road::prepareThenRestore,
                                     Road::hostLightsTheSecond, Road::hostLightsTheFirst })
            {
                SCOPED_TRACE (juce::String (ids[first]) + " and " + ids[second] + ", road " + juce::String ((int) road));
                ProcessorHolder processor;

                switch (road)
                {
                    case Road::restoreThenPrepare:
                        restoreBlock (*processor, buttonsState (both, randTable));
                        processor->prepareToPlay (48000.0, 64);
                        break;
                    case Road::prepareThenRestore:
                        processor->prepareToPlay (48000.0, 64);
                        restoreBlock (*processor, buttonsState (both, randTable));
                        break;
                    case Road::hostLightsTheSecond:
                        processor->prepareToPlay (48000.0, 64);
                        restoreBlock (*processor, buttonsState (firstOnly, randTable));
                        setParameter (*processor, ids[second], 1.0f);
                        break;
                    case Road::hostLightsTheFirst:
                        processor->prepareToPlay (48000.0, 64);
                        restoreBlock (*processor, buttonsState (secondOnly, randTable));
                        setParameter (*processor, ids[first], 1.0f);
                        break;
                }

                EXPECT_EQ (processor->getActiveQTable(), tables[first]);

                // A later preparation finds the same.
                processor->prepareToPlay (44100.0, 64);
                EXPECT_EQ (processor->getActiveQTable(), tables[first]);

                // The first turning off hands over to the second.
                setParameter (*processor, ids[first], 0.0f);
                EXPECT_EQ (processor->getActiveQTable(), tables[second]);
            }
        }
    }
}

//==============================================================================
// Morph moves and restores take their numbers from one sequence where they
// arrive; the restore's own change of the morph is part of the restore. A move
// on any thread after a restore began is stamped after it.
TEST (ParameterChanges, MorphMovesAndRestoresAreStampedInTheOrderTheyArrive)
{
    ProcessorHolder processor;
    auto& arrivals = processor->arrivals;
    const auto atStart = arrivals.latestStamp();

    setParameter (*processor, "morphS", 0.25f);
    const auto first = arrivals.latestMove();
    EXPECT_GT (first.stamp, atStart);
    EXPECT_FLOAT_EQ (first.position, 0.25f);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<KerrowQam><PARAM id=\"morphS\" value=\"0.75\"/></KerrowQam>"), block);
    std::thread ([&] { restoreBlock (*processor, block); }).join();

    EXPECT_EQ (arrivals.latestMove().stamp, first.stamp);
    EXPECT_FLOAT_EQ (arrivals.latestMove().position, 0.25f);
    EXPECT_TRUE (arrivals.restoreBegunSince (first.stamp));
    EXPECT_FALSE (arrivals.restoreUnderWay());
    EXPECT_EQ (arrivals.verdictSince (first.stamp).kind, ArrivalOrder::Verdict::Kind::restoreStands);

    std::thread ([&] { setParameter (*processor, "morphS", 0.5f); }).join();
    const auto after = arrivals.verdictSince (first.stamp);
    EXPECT_EQ (after.kind, ArrivalOrder::Verdict::Kind::blend);
    EXPECT_FLOAT_EQ (after.position, 0.5f);
    EXPECT_EQ (after.stamp, arrivals.latestStamp());
}

// The one rule, on sequences of arrivals: once no restore is under way, the
// latest event decides; each is decided on once.
TEST (ArrivalOrderRule, TheLatestMoveOrRestoreDecidesOnceNoRestoreIsUnderWay)
{
    using Kind = ArrivalOrder::Verdict::Kind;

    // m: a move to the next position; b: a restore begins; s: a restore of
    // the state as it stands begins; e: it ends; c: the window decides (and
    // carries out) what stands now.
    struct Case { const char* events; std::vector<std::pair<Kind, float>> decisions; };

    const Case cases[] {
        { "c",            { { Kind::nothing, 0.0f } } },
        { "mc",           { { Kind::blend, 0.1f } } },
        { "mmc",          { { Kind::blend, 0.2f } } },
        { "bec",          { { Kind::restoreStands, 0.0f } } },
        { "mbec",         { { Kind::restoreStands, 0.0f } } },
        { "bemc",         { { Kind::blend, 0.1f } } },
        { "bmcec",        { { Kind::wait, 0.0f }, { Kind::blend, 0.1f } } },
        { "bemmc",        { { Kind::blend, 0.2f } } },
        { "mbembec",      { { Kind::restoreStands, 0.0f } } },
        { "mbemc",        { { Kind::blend, 0.2f } } },
        { "mccmc",        { { Kind::blend, 0.1f }, { Kind::nothing, 0.0f }, { Kind::blend, 0.2f } } },
        { "mcbec",        { { Kind::blend, 0.1f }, { Kind::restoreStands, 0.0f } } },
        { "msec",         { { Kind::blend, 0.1f } } },
        { "mscec",        { { Kind::wait, 0.0f }, { Kind::blend, 0.1f } } },
        { "bemsec",       { { Kind::blend, 0.1f } } },
        { "mbsec",        { { Kind::wait, 0.0f } } },
        { "mbesmec",      { { Kind::blend, 0.2f } } },
        { "mcsec",        { { Kind::blend, 0.1f }, { Kind::nothing, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.events);
        ArrivalOrder order;
        uint64_t carriedOut = order.latestStamp();
        float position = 0.0f;
        size_t decided = 0;

        for (const char* e = c.events; *e != 0; ++e)
        {
            switch (*e)
            {
                case 'm': position += 0.1f; order.moveArrived (position); break;
                case 'b': order.restoreBegins(); break;
                case 's': order.restoreAsItStandsBegins(); break;
                case 'e': order.restoreEnds(); break;
                case 'c':
                {
                    ASSERT_LT (decided, c.decisions.size());
                    const auto verdict = order.verdictSince (carriedOut);
                    EXPECT_EQ (verdict.kind, c.decisions[decided].first) << "decision " << decided;

                    if (verdict.kind == Kind::blend)
                        EXPECT_FLOAT_EQ (verdict.position, c.decisions[decided].second);

                    carriedOut = verdict.stamp;
                    ++decided;
                    break;
                }
                default: FAIL();
            }
        }

        EXPECT_EQ (decided, c.decisions.size());
    }
}
