/*
 * Saves plugin state and restores hand-built blocks, checking both the exact bytes and what the
 * processor holds afterwards. A block is four magic bytes, a 32-bit length in little-endian order,
 * one line of XML and a zero byte. Most tests first move parameters off their defaults, because a
 * restore that did nothing or reset everything could otherwise look right. The result is then read
 * through the host value, the atomic mirror the processor keeps and the text of the next save,
 * which have to agree. Three outcomes are kept apart for a parameter: a usable value is taken, a
 * PARAM child without one gives the default, and no PARAM child at all leaves the current value.
 */
#include "PluginProcessor.h"
#include "StateTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace testsupport;
using P = GrendalAudioProcessor;

namespace
{
    // Members are built in the order they are declared and destroyed in reverse, so the documents
    // object is in place before the processor's constructor runs and outlives the processor. Keep
    // that order.
    struct StateBlock : ::testing::Test
    {
        ScopedSharedDocuments documents;
        GrendalAudioProcessor processor;
    };

    // Logs each parameter change the listener is told about. While the base constructor runs,
    // virtual calls do not reach this override, so the log starts empty and holds only what
    // happens after construction.
    struct RecordingProcessor : GrendalAudioProcessor
    {
        void parameterChanged (const juce::String& id, float value) override
        {
            // The entry is logged and the call still goes on to the base class, so the processor
            // behaves as it would without the log and its mirrors can be checked in the same test.
            calls.push_back ({ id, value });
            GrendalAudioProcessor::parameterChanged (id, value);
        }

        std::vector<std::pair<juce::String, float>> calls;
    };

    // What a processor built with an empty preset folder stores.
    const char* const freshChildren =
        "<PARAM id=\"1000hz\" value=\"1.0\"/>"
        "<PARAM id=\"125hz\" value=\"1.0\"/>"
        "<PARAM id=\"1400hz\" value=\"1.0\"/>"
        "<PARAM id=\"175hz\" value=\"1.0\"/>"
        "<PARAM id=\"2000hz\" value=\"1.0\"/>"
        "<PARAM id=\"250hz\" value=\"1.0\"/>"
        "<PARAM id=\"2800hz\" value=\"1.0\"/>"
        "<PARAM id=\"350hz\" value=\"1.0\"/>"
        "<PARAM id=\"4000hz\" value=\"1.0\"/>"
        "<PARAM id=\"500hz\" value=\"1.0\"/>"
        "<PARAM id=\"5600hz\" value=\"1.0\"/>"
        "<PARAM id=\"750hz\" value=\"1.0\"/>"
        "<PARAM id=\"abtn\" value=\"1.0\"/>"
        "<PARAM id=\"bbtn\" value=\"0.0\"/>"
        "<PARAM id=\"bypass\" value=\"0.0\"/>"
        "<PARAM id=\"cbtn\" value=\"0.0\"/>"
        "<PARAM id=\"hpass\" value=\"1.0\"/>"
        "<PARAM id=\"ldelay\" value=\"0.001000000047497451\"/>"
        "<PARAM id=\"lpass\" value=\"1.0\"/>"
        "<PARAM id=\"morphS\" value=\"0.0\"/>"
        "<PARAM id=\"noise\" value=\"0.0\"/>"
        "<PARAM id=\"outvol\" value=\"0.5001886487007141\"/>"
        "<PARAM id=\"pIndex\" value=\"0.0\"/>"
        "<PARAM id=\"randbtn\" value=\"0.0\"/>"
        "<PARAM id=\"rdelay\" value=\"0.001000000047497451\"/>"
        "<PARAM id=\"togbtn\" value=\"0.0\"/>"
        "<PARAM id=\"wetdry\" value=\"0.0\"/>";

    // The exact text expected from an untouched processor. A new parameter, a changed default or a
    // different child order has to be carried over to the list above.
    juce::String freshDocument()    { return document ("KerrowQam", freshChildren); }

    // A complete document of the fresh state with "wetdry" at 0.5 (a value the
    // grid keeps exactly, so the text comes back unchanged).
    juce::String documentWithWetDry (const juce::String& rootTag = "KerrowQam")
    {
        // The replacement works on text, so paramChild must spell the child exactly as the list
        // above does. On a mismatch nothing would be replaced and "wetdry" would silently stay at
        // 0.0.
        return document (rootTag, juce::String (freshChildren).replace (paramChild ("wetdry", "0.0"), paramChild ("wetdry", "0.5")));
    }

    float parameterValue (GrendalAudioProcessor& processor, const juce::String& id)
    {
        return hostValue (processor, id);
    }

    // The attributes of the first child of the saved tree with this tag and id.
    juce::XmlElement* findChild (juce::XmlElement& root, const juce::String& tag, const juce::String& id)
    {
        // Both tag and id have to match, because other kinds of children may carry a parameter's
        // id. The element returned still belongs to root and is valid only as long as root is.
        for (auto* child : root.getChildIterator())
            if (child->hasTagName (tag) && child->getStringAttribute ("id") == id)
                return child;

        return nullptr;
    }

    // Makes a new save on each call, so the result is a snapshot that later parameter changes do
    // not touch. It is null when the text does not parse, which is why callers assert on it first.
    std::unique_ptr<juce::XmlElement> savedXml (GrendalAudioProcessor& processor)
    {
        return juce::parseXML (saveText (processor));
    }
}

//==============================================================================
TEST_F (StateBlock, FreshProcessorSavesTheExactBlock)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // Eight header bytes and the closing zero make 9, so a larger block has at least one byte of
    // text. The unsigned subtractions of 9 below would wrap round on a smaller one.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // The magic number 0x21324356 with its lowest byte first: 56 43 32 21.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text alone, without the 8 header bytes and the closing zero
    // byte.
    EXPECT_EQ (readLittleEndian32 (block, 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // Searches from the first byte of text up to, but not including, the closing zero, so a hit
    // means that a reader stopping at the first zero would lose part of the document.
    EXPECT_EQ (std::memchr (bytes + 8, 0, block.getSize() - 9), nullptr) << "a zero byte inside the text";

    const auto text = textOf (block);
    EXPECT_EQ (declaration().length(), 38);
    EXPECT_EQ (text, freshDocument());
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
}

// Checked twice: on an untouched processor, and again with changed values and the timers run
// between the two saves.
TEST_F (StateBlock, TwoSavesWithoutAChangeAreByteIdentical)
{
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.getStateInformation (second);
    EXPECT_EQ (first, second);

    setParameter (processor, P::paramWetDry, 0.3f);
    setParameter (processor, P::paramPresetMenuIndexStorer, 7.0f);

    // This save comes before the timers have had their turn, so it must itself pick up values that
    // the tree has not flushed yet. Otherwise the second save would differ.
    processor.getStateInformation (first);

    // The instance's timers run in between: the tree's own flush timer waits
    // 500 ms at most.
    ASSERT_TRUE (testsupport::pumpPastTimers (500));
    processor.getStateInformation (second);
    EXPECT_EQ (first, second);
    // Shows that the two changes reached the block. Two equal saves of a stale tree would pass the
    // comparison above.
    EXPECT_NE (textOf (first), freshDocument());
}

// Values are floats but are written as doubles, so a float's rounding shows in the text: 0.5 and
// 0.25 are exact in binary and stay short, while the grid's value near 0.7 needs sixteen digits.
TEST_F (StateBlock, NumbersAreWrittenInTheirDoubleForm)
{
    struct Case
    {
        juce::String id;
        float value;
        const char* text;
    };

    const Case cases[] {
        // The grid gives 0.001f * 700, one step above 0.7f.
        { P::paramLowPass, 0.7f, "0.7000000476837158" },
        { P::paramWetDry, 0.5f, "0.5" },
        { P::paramHighPass, 0.0f, "0.0" },
        { P::paramPresetMenuIndexStorer, 12.0f, "12.0" },
        { P::paramMorphingSlider, 0.25f, "0.25" },
    };

    for (const auto& c : cases)
        setParameter (processor, c.id, c.value);

    auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);

    for (const auto& c : cases)
    {
        auto* child = findChild (*xml, "PARAM", c.id);
        ASSERT_NE (child, nullptr) << c.id;
        // Compared as text, not as numbers, because a numeric comparison would also accept "0.50"
        // or a shortened 0.7.
        EXPECT_EQ (child->getStringAttribute ("value"), juce::String (c.text)) << c.id;
    }
}

//==============================================================================
TEST_F (StateBlock, RejectsEveryBlockThatIsNotAStateBlockOfThisTree)
{
    // Gives the processor values and an undo history of its own, so that a refused block which
    // still reset something is noticed.
    moveAwayFromDefaults (processor);

    const auto good = documentWithWetDry();
    // Cut down to the header alone, with a sound magic number and length but not one byte of text.
    auto eightBytes = makeBlock (good);
    eightBytes.setSize (8);

    BlockSpec bigEndian;       bigEndian.bigEndianMagic = true;
    BlockSpec otherMagic;      otherMagic.magic = 0x21324357;
    BlockSpec zeroLength;      zeroLength.lengthField = 0;
    // Read as signed 32-bit numbers, this length and the next are -1 and the smallest int, which a
    // plain "not larger than the data" test would let through.
    BlockSpec minusOne;        minusOne.lengthField = 0xffffffff;
    BlockSpec minimum;         minimum.lengthField = 0x80000000;
    // The closing tag </KerrowQam> takes 12 characters, so a length 20 bytes short ends the text
    // before the root is closed, although the remaining bytes are there in memory.
    BlockSpec shortLength;     shortLength.lengthField = good.getNumBytesAsUTF8() - 20;

    // Eight characters from the match keep id="wetd, so the text stops inside a quoted attribute
    // value.
    const auto cut = good.substring (0, good.indexOf ("id=\"wetdry\"") + 8);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    // The wrong root tags with a suffix, a missing letter or the wrapper's name stand in otherwise
    // complete documents, so the tag alone can be the reason for refusal. The values offered, 0.5
    // and 0.75, differ from the 0.25 the processor holds, so a restore that went through would
    // show.
    const Case cases[] {
        { "eight bytes", eightBytes },
        { "magic in big-endian order", makeBlock (good, bigEndian) },
        { "other magic", makeBlock (good, otherMagic) },
        { "length field 0", makeBlock (good, zeroLength) },
        { "length field -1", makeBlock (good, minusOne) },
        { "length field 2^31", makeBlock (good, minimum) },
        { "length field ends inside the text", makeBlock (good, shortLength) },
        { "text cut inside an element", makeBlock (cut) },
                { "only a declaration", makeBlock (declaration()) },
        { "not XML", makeBlock ("KerrowQam wetdry 0.75") },
        { "other root tag", makeBlock (document ("Other", paramChild ("wetdry", "0.75"))) },
        { "root tag with a suffix", makeBlock (documentWithWetDry ("KerrowQamX")) },
        { "root tag cut short", makeBlock (documentWithWetDry ("KerrowQa")) },
        { "root tag of the host wrapper", makeBlock (documentWithWetDry ("VST3PluginState")) },
    };

    auto zeroFirst = makeBlock (good);
    // Offset 8 is the first byte of the text. A zero there makes the text empty even though the
    // header still announces a full document.
    static_cast<char*> (zeroFirst.getData())[8] = 0;

    const auto before = observe (processor);
    // Without something to undo, the comparisons below could not show that a refused block leaves
    // the undo history alone.
    ASSERT_TRUE (before.canUndo);

    restore (processor, zeroFirst);
    EXPECT_TRUE (observe (processor) == before) << "zero byte first";

    // All blocks go to the same processor and are compared with the one state taken before the
    // first, so the name shown with the first failure is the block that did the damage.
    for (const auto& c : cases)
    {
        restore (processor, c.block);
        EXPECT_TRUE (observe (processor) == before) << c.name;
        EXPECT_FLOAT_EQ (parameterValue (processor, P::paramWetDry), 0.25f) << c.name;
    }
}

TEST_F (StateBlock, AcceptsWhatTheReaderToleratesAndClearsTheUndoHistory)
{
    const auto good = documentWithWetDry();
    const auto goodLength = good.getNumBytesAsUTF8();

    juce::MemoryBlock trailing;
    // The size is given because the data has a zero byte in the middle: 1 + 7 + 1 + 4 = 13 bytes.
    // Measured as a C string it would end after "garbage".
    trailing.append ("\x01garbage\x00more", 13);

    // Announces 100 bytes more than the text has and leaves out the zero byte, so only the size
    // passed with the block can end the reading.
    BlockSpec longerLength;     longerLength.lengthField = goodLength + 100; longerLength.terminate = false;
    BlockSpec unterminated;     unterminated.terminate = false;
    BlockSpec followed;         followed.trailing = trailing;
    // Counts the text, its zero byte and the 13 bytes behind it. The length covers everything, so
    // the reader has to stop at the zero byte by itself.
    BlockSpec countsTrailing;   countsTrailing.trailing = trailing; countsTrailing.lengthField = goodLength + 1 + 13;

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        // The root tag expected in the next save. Tags are matched without regard to case, but the
        // spelling that came in is kept.
        const char* savedRoot;
    };

    const Case cases[] {
        { "plain", makeBlock (good), "KerrowQam" },
        { "length field larger than the data", makeBlock (good, longerLength), "KerrowQam" },
        { "no closing zero byte", makeBlock (good, unterminated), "KerrowQam" },
        { "bytes after the zero byte", makeBlock (good, followed), "KerrowQam" },
        { "length field counts bytes after the zero byte", makeBlock (good, countsTrailing), "KerrowQam" },
        { "root tag in lower case", makeBlock (documentWithWetDry ("kerrowqam")), "kerrowqam" },
        { "root tag in upper case", makeBlock (documentWithWetDry ("KERROWQAM")), "KERROWQAM" },
        // What follows a closed root element is ignored, as the XML reader does.
        { "stray text after the root", makeBlock (good + "abc", unterminated), "KerrowQam" },
        { "an unfinished comment after the root", makeBlock (good + " <!-- x"), "KerrowQam" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own folder and processor, since a restore replaces the root tag and
        // empties the undo history, and either would carry over into the next case.
        ScopedSharedDocuments folder;
        GrendalAudioProcessor fresh;
        moveAwayFromDefaults (fresh);
        ASSERT_TRUE (fresh.undoManager.canUndo());

        restore (fresh, c.block);

        EXPECT_EQ (parameterValue (fresh, P::paramWetDry), 0.5f);
        EXPECT_EQ (fresh.valueWetDry.load(), 0.5f);
        // The block names every parameter, so the gain goes to the value in the text and does not
        // keep the one it was moved to.
        EXPECT_FLOAT_EQ (parameterValue (fresh, P::paramOutputGain), 0.50018865f);
        EXPECT_FALSE (fresh.undoManager.canUndo());
        EXPECT_EQ (fresh.undoManager.getNumActionsInCurrentTransaction(), 0);

        // The live tree keeps the block's tag, and the next block carries it.
        EXPECT_EQ (fresh.treeState.state.getType().toString(), c.savedRoot);
        EXPECT_TRUE (saveText (fresh).startsWith (declaration() + " <" + c.savedRoot + ">"));

        // And the whole document comes back as it went in.
        const auto saved = saveText (fresh);
        const auto expected = documentWithWetDry (c.savedRoot);
        // Used only for the failure message. Should expected be the shorter text, its terminator
        // differs from the character in saved and ends the loop. A start below zero is taken as 0
        // by substring.
        const auto differsAt = [&] { int i = 0; while (i < saved.length() && saved[i] == expected[i]) ++i; return i; }();
        EXPECT_EQ (saved, expected) << "first difference: " << saved.substring (differsAt - 40, differsAt + 60);
    }
}

//==============================================================================
TEST_F (StateBlock, AParameterTheBlockDoesNotNameKeepsItsCurrentValue)
{
    setParameter (processor, P::paramWetDry, 0.4f);
    setParameter (processor, P::paramOutputGain, 2.0f);
    setParameter (processor, P::paramLeftDelay, 0.05f);
    // Read back after setting, because the parameter may hold a value slightly off the 2.0 it was
    // given.
    const auto outvolBefore = parameterValue (processor, P::paramOutputGain);

    restore (processor, makeBlock (document ("KerrowQam", paramChild ("lpass", "0.5"))));

    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLowPass), 0.5f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramWetDry), 0.4f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramOutputGain), outvolBefore);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLeftDelay), 0.05f);
    EXPECT_FLOAT_EQ (processor.valueWetDry.load(), 0.4f);
    EXPECT_FLOAT_EQ (processor.valueLeftDelay.load(), 0.05f);

    // The tree gains a child for each parameter the block did not name, after the block's own.
    auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);
    // One child comes from the block and 26 are appended, which makes one for each of the 27
    // parameters.
    ASSERT_EQ (xml->getNumChildElements(), 27);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "lpass");

    for (const auto& row : parameterRows())
    {
        auto* child = findChild (*xml, "PARAM", row.id);
        ASSERT_NE (child, nullptr) << row.id;
        // The appended children must carry the values now in force, not defaults. Otherwise
        // restoring this save would change parameters that the first block left alone.
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), parameterValue (processor, row.id)) << row.id;
    }
}

// Unlike a parameter that is not named at all, one named without a value loses its current
// setting. All three are moved off their defaults first so that the difference shows.
TEST_F (StateBlock, AParamChildWithoutValueTakesTheDefault)
{
    setParameter (processor, P::paramWetDry, 0.4f);
    setParameter (processor, P::paramOutputGain, 2.0f);
    setParameter (processor, P::paramLeftDelay, 0.05f);

    restore (processor, makeBlock (document ("KerrowQam", "<PARAM id=\"wetdry\"/><PARAM id=\"outvol\"/><PARAM id=\"ldelay\"/>")));

    EXPECT_EQ (parameterValue (processor, P::paramWetDry), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramOutputGain), 0.50018865f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLeftDelay), 0.001f);
    EXPECT_EQ (processor.valueWetDry.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.valueOutputGain.load(), 0.50018865f);
    EXPECT_FLOAT_EQ (processor.valueLeftDelay.load(), 0.001f);
}

TEST_F (StateBlock, ANonFiniteValueCountsAsAbsent)
{
    setParameter (processor, P::paramWetDry, 0.4f);
    setParameter (processor, P::paramOutputGain, 2.0f);
    setParameter (processor, P::paramLeftDelay, 0.05f);
    setParameter (processor, P::paramPresetMenuIndexStorer, 5.0f);

    // The four unusable values come as words and as 1e999, which is too large for a double and
    // reads as infinity. The ordinary "lpass" child shows whether the block as a whole was
    // accepted.
    restore (processor, makeBlock (document ("KerrowQam", paramChild ("wetdry", "nan") + paramChild ("outvol", "inf")
                                                              + paramChild ("ldelay", "-inf") + paramChild ("pIndex", "1e999")
                                                              + paramChild ("lpass", "0.5"))));

    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLowPass), 0.5f) << "the block was not restored";
    EXPECT_EQ (parameterValue (processor, P::paramWetDry), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramOutputGain), 0.50018865f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLeftDelay), 0.001f);
    EXPECT_EQ (parameterValue (processor, P::paramPresetMenuIndexStorer), 0.0f);

    for (const auto& row : parameterRows())
        EXPECT_TRUE (std::isfinite ((processor.*row.mirror).load())) << row.id;

    // The defaults have to replace the bad texts in the tree as well, or the next save would hand
    // them on. Lower case catches every spelling.
    const auto text = saveText (processor).toLowerCase();
    EXPECT_FALSE (text.contains ("nan"));
    EXPECT_FALSE (text.contains ("inf"));
}

TEST_F (StateBlock, ExtraChildrenTravelThroughInTheirOrderWithTheirAttributes)
{
    const juce::String children =
        "<EXTRA id=\"reddotstate\" value=\"1\"/>"
        + juce::String (freshChildren).replace (paramChild ("750hz", "1.0"),
                                                paramChild ("750hz", "1.0") + "<PRESETNAME id=\"Caf&#233; &amp; &lt;Bar&gt; &quot;x&quot;\" value=\"0\"/>")
        + "<EXTRA2 id=\"morphpresetindex\" value=\"Dark Room\"/>"
        + "<QVALUES0 id=\"q0\" value=\"2.5629155635833740\"/>"
        + "<QVALUES1 value=\"5.0\" id=\"q1\"/>"
        + "<Unknown a=\"1\" b=\"two\"/>"
        + "<PARAM id=\"WetDry\" value=\"1.0\"/>"      // ids match exactly, case included
        + "<PARAM id=\"nothing\" value=\"3.0\"/>"
        + "<PARAM value=\"0.5\"/>";

    // The text is expected back character for character, so these children must not be rewritten:
    // "value" stays before "id" in QVALUES1, the last zero of 2.5629155635833740 survives, and so
    // does the reference &#233;.
    const auto text = document ("KerrowQam", children);
    restore (processor, makeBlock (text));

    // A partial Q table is completed where the block ends, with the values the
    // random table then holds (from table B here), so that a save brings back
    // the table Rand plays.
    juce::String completion;

    // The block brings entries 0 and 1 of the 14, so 2 to 13 are filled in, written in the same
    // number form as the parameters.
    for (int k = 2; k < 14; ++k)
        completion << "<QVALUES" << k << " id=\"q" << k << "\" value=\""
                   << juce::var ((double) P::qTableB[(size_t) k]).toString() << "\"/>";

    EXPECT_EQ (saveText (processor), document ("KerrowQam", children + completion));
    // "WetDry" with 1.0 stands after the real "wetdry" with 0.0. Matching ids without regard to
    // case would give 1.0 here.
    EXPECT_EQ (hostValue (processor, P::paramWetDry), 0.0f);

    auto name = processor.treeState.state.getChildWithName ("PRESETNAME");
    // In the tree the references are resolved to plain characters. They are escaped again only
    // when the text is written.
    EXPECT_EQ (name.getProperty ("id").toString(), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 & <Bar> \"x\"")));
}

TEST_F (StateBlock, OnlyParamChildrenBindParameters)
{
    setParameter (processor, P::paramOutputGain, 2.0f);
    setParameter (processor, P::paramFloorNoise, 0.0f);
    const auto outvol = parameterValue (processor, P::paramOutputGain);

    // A preset named after a parameter: the name stamp writes no "value", the preset bar writes "0".
    const juce::String children =
        paramChild ("lpass", "0.5")
        + paramChild ("outvol", "1.0")
        + "<PRESETNAME id=\"outvol\"/>"
        + "<EXTRA2 id=\"noise\" value=\"1.0\"/>"
        + "<QVALUES0 id=\"wetdry\" value=\"0.9\"/>"
        + "<PRESETNAME id=\"125hz\" value=\"0\"/>"
        + "<EXTRA id=\"ldelay\" value=\"0.05\"/>";

    restore (processor, makeBlock (document ("KerrowQam", children)));

    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLowPass), 0.5f);
    // The PRESETNAME child with the same id comes later and has no value. If it were bound, the
    // gain would fall back to its default of about 0.5.
    EXPECT_NEAR (parameterValue (processor, P::paramOutputGain), 1.0f, 0.001f);
    EXPECT_NE (parameterValue (processor, P::paramOutputGain), outvol);
    EXPECT_EQ (parameterValue (processor, P::paramFloorNoise), 0.0f);
    EXPECT_EQ (parameterValue (processor, P::paramWetDry), 0.0f);
    // These two would be 0.0 and 0.05 if the PRESETNAME and EXTRA children were bound. They stay
    // at their defaults.
    EXPECT_EQ (parameterValue (processor, P::param125Hz), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLeftDelay), 0.001f);
    EXPECT_EQ (processor.valueFloorNoise.load(), 0.0f);
    EXPECT_EQ (processor.value125Hz.load(), 1.0f);

    // Later changes land in the PARAM children; the others stay as they came.
    setParameter (processor, P::paramOutputGain, 3.0f);
    setParameter (processor, P::param125Hz, 0.5f);
    setParameter (processor, P::paramFloorNoise, 1.0f);

    auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);

    const char* const unchanged[] { "<PRESETNAME id=\"outvol\"/>", "<EXTRA2 id=\"noise\" value=\"1.0\"/>",
                                    "<QVALUES0 id=\"wetdry\" value=\"0.9\"/>", "<PRESETNAME id=\"125hz\" value=\"0\"/>",
                                    "<EXTRA id=\"ldelay\" value=\"0.05\"/>" };

    const auto text = saveText (processor);

    for (auto* child : unchanged)
        EXPECT_TRUE (text.contains (child)) << child;

    // In their places: right after the block's own PARAM children, before the appended ones.
    int previous = text.indexOf ("<PARAM id=\"outvol\"");
    ASSERT_GE (previous, 0);

    // Each search result becomes the lower bound for the next, which checks the order of all five.
    // A missing child gives -1 and fails too.
    for (auto* child : unchanged)
    {
        const auto position = text.indexOf (child);
        EXPECT_GT (position, previous) << child;
        previous = position;
    }

    // The block has no PARAM child for "1000hz", so its child is one of those appended on restore.
    EXPECT_GT (text.indexOf ("<PARAM id=\"1000hz\""), previous);

    EXPECT_NEAR (findChild (*xml, "PARAM", "outvol")->getDoubleAttribute ("value"), 3.0, 0.001);
    EXPECT_FLOAT_EQ ((float) findChild (*xml, "PARAM", "125hz")->getDoubleAttribute ("value"), 0.5f);
    EXPECT_FLOAT_EQ ((float) findChild (*xml, "PARAM", "noise")->getDoubleAttribute ("value"), 1.0f);
}

// Here no PARAM child names the gain, so the valueless PRESETNAME is the only mention of it.
// Treating that as a parameter without a value would reset the gain to its default.
TEST_F (StateBlock, ANonParamChildNamingAMissingParameterLeavesItAsItWas)
{
    setParameter (processor, P::paramOutputGain, 2.0f);
    const auto outvol = parameterValue (processor, P::paramOutputGain);

    restore (processor, makeBlock (document ("KerrowQam", paramChild ("lpass", "0.5") + "<PRESETNAME id=\"outvol\"/>")));

    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramLowPass), 0.5f);
    EXPECT_EQ (parameterValue (processor, P::paramOutputGain), outvol);
    EXPECT_EQ (processor.valueOutputGain.load(), outvol);
}

TEST_F (StateBlock, WhenSeveralParamChildrenNameOneParameterTheLastWins)
{
    restore (processor, makeBlock (document ("KerrowQam", paramChild ("wetdry", "0.25") + paramChild ("wetdry", "0.75"))));
    EXPECT_FLOAT_EQ (parameterValue (processor, P::paramWetDry), 0.75f);
}

// A plain TEST, because the fixture's processor keeps no log. The first restore repeats what the
// processor already holds and must stay silent; the second differs in one child and must give
// exactly one call.
TEST (StateRestore, ReachesTheListenerOnlyForValuesThatChange)
{
    ScopedSharedDocuments documents;
    RecordingProcessor processor;

    // 0.001 is what the delay parameters already hold, and their mirrors with them.
    restore (processor, makeBlock (freshDocument()));
    EXPECT_TRUE (processor.calls.empty());
    EXPECT_FLOAT_EQ (processor.valueLeftDelay.load(), 0.001f);
    EXPECT_FLOAT_EQ (processor.valueOutputGain.load(), 0.50018865f);

    const auto changed = freshDocument().replace (paramChild ("ldelay", "0.001000000047497451"), paramChild ("ldelay", "0.002"));
    restore (processor, makeBlock (changed));

    // Asserted, not merely expected, because the lines below index the first entry.
    ASSERT_EQ (processor.calls.size(), 1u);
    EXPECT_EQ (processor.calls[0].first, "ldelay");
    EXPECT_FLOAT_EQ (processor.calls[0].second, 0.002f);
    EXPECT_FLOAT_EQ (processor.valueLeftDelay.load(), 0.002f);
}
