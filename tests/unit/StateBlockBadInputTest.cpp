// Hostile and damaged state blocks. These tests also run under AddressSanitizer,
// so every block lives in a heap buffer of exactly its own size: a read past
// its end is caught.

#include "PluginProcessor.h"
#include "PresetManager.h"
#include "StateBlock.h"
#include "StateTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cmath>
#include <memory>
#include <vector>

using namespace testsupport;
using P = GrendalAudioProcessor;

namespace
{
    struct StateBlockBadInput : ::testing::Test
    {
        void SetUp() override
        {
            moveAwayFromDefaults (processor);
            before = observe (processor);
        }

        // Hands the processor a copy of the bytes in an allocation of exactly their size.
        void restoreExactly (const void* data, size_t size)
        {
            std::unique_ptr<uint8_t[]> copy (new uint8_t[juce::jmax ((size_t) 1, size)]);

            if (size > 0)
                std::memcpy (copy.get(), data, size);

            processor.setStateInformation (copy.get(), (int) size);
        }

        void expectUnchanged (const juce::String& what)
        {
            const auto now = observe (processor);
            EXPECT_TRUE (now == before) << what << "\nbefore:" << before << "\nnow:" << now;
        }

        ScopedSharedDocuments documents;
        GrendalAudioProcessor processor;
        ObservableState before;
    };

    // A valid block from another processor, with values unlike this one's.
    juce::MemoryBlock otherValidBlock()
    {
        ScopedSharedDocuments documents;
        GrendalAudioProcessor other;
        setParameter (other, P::paramWetDry, 0.75f);
        setParameter (other, P::paramLowPass, 0.125f);
        setParameter (other, P::paramPresetMenuIndexStorer, 3.0f);

        juce::ValueTree name ("PRESETNAME");
        name.setProperty ("id", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5")), nullptr);
        other.treeState.state.appendChild (name, nullptr);

        juce::MemoryBlock block;
        other.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock header (uint32_t length)
    {
        return makeBlock ({}, [length] { BlockSpec s; s.lengthField = length; s.terminate = false; return s; }());
    }
}

TEST_F (StateBlockBadInput, NullPointerAndEmptyOrNegativeSizesChangeNothing)
{
    const auto valid = makeBlock (document ("KerrowQam", paramChild ("wetdry", "0.75")));

    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (nullptr, -1);
    processor.setStateInformation (valid.getData(), 0);
    processor.setStateInformation (valid.getData(), -1);
    processor.setStateInformation (valid.getData(), INT_MIN);
    processor.setStateInformation (valid.getData(), 8);

    expectUnchanged ("null, empty and negative sizes");
}

TEST_F (StateBlockBadInput, RandomBytesChangeNothing)
{
    juce::Random random (0x4b51);

    for (int round = 0; round < 400; ++round)
    {
        const auto size = (size_t) random.nextInt (700);
        std::vector<uint8_t> bytes (size);

        for (auto& b : bytes)
            b = (uint8_t) random.nextInt (256);

        // Most rounds get past the magic number and the length check, so that
        // the text reader is what meets the random bytes.
        if (size >= 8 && round % 4 != 0)
        {
            const uint32_t magic = 0x21324356;
            const auto length = round % 3 == 0 ? (uint32_t) random.nextInt() : (uint32_t) random.nextInt ((int) size + 64);

            for (int i = 0; i < 4; ++i)
            {
                bytes[(size_t) i] = (uint8_t) (magic >> (8 * i));
                bytes[(size_t) i + 4] = (uint8_t) (length >> (8 * i));
            }

            // Some texts look like the start of a document.
            if (round % 5 == 1)
            {
                const auto prefix = declaration() + " <KerrowQam><PARAM id=\"wetdry\" value=\"";
                std::memcpy (bytes.data() + 8, prefix.toRawUTF8(), juce::jmin (size - 8, (size_t) prefix.getNumBytesAsUTF8()));
            }
        }

        restoreExactly (bytes.data(), size);
    }

    expectUnchanged ("random bytes");
}

TEST_F (StateBlockBadInput, TruncatedValidBlocksChangeNothing)
{
    const auto valid = otherValidBlock();
    const auto textEnd = valid.getSize() - 1;    // where the zero byte sits

    for (size_t size = 0; size < textEnd; ++size)
    {
        restoreExactly (valid.getData(), size);

        if (size % 64 == 0 || size + 16 > textEnd)
            expectUnchanged ("cut to " + juce::String ((int) size) + " bytes");
    }

    expectUnchanged ("every cut");

    // The whole text without its zero byte is still a complete block.
    restoreExactly (valid.getData(), textEnd);
    EXPECT_FLOAT_EQ (hostValue (processor, P::paramWetDry), 0.75f);
}

TEST_F (StateBlockBadInput, TextEndingInsideAUtf8SequenceIsReadSafely)
{
    const auto start = juce::String (declaration() + " <KerrowQam><PARAM id=\"wetdry\" value=\"0.75\"/><PRESETNAME id=\"Caf").toStdString();

    const std::vector<std::string> endings {
        "\xc3",                    // first byte of two
        "\xe2", "\xe2\x82",        // of three
        "\xf0", "\xf0\x9f", "\xf0\x9f\x8e",    // of four
        "\xf8", "\xfc\x80",        // lead bytes of sequences UTF-8 no longer has
        "\x80", "\xbf\xbf",        // continuation bytes alone
        "\xc3\"/></KerrowQam\xe2", // the document almost closed
    };

    for (const auto& ending : endings)
    {
        const auto text = start + ending;

        for (const bool lengthCoversMore : { false, true })
        {
            // No zero byte: the text runs to the very end of the allocation.
            auto block = header ((uint32_t) text.size() + (lengthCoversMore ? 64u : 0u));
            block.append (text.data(), text.size());
            restoreExactly (block.getData(), block.getSize());
        }

        // Only the length field stops the text; more bytes follow in memory.
        auto block = header ((uint32_t) text.size());
        block.append (text.data(), text.size());
        block.append ("\xa9\xa9\xa9\xa9", 4);
        restoreExactly (block.getData(), block.getSize());
    }

    expectUnchanged ("texts ending inside a sequence");
}

TEST_F (StateBlockBadInput, DamagedBlocksNeverLeaveANonFiniteOrOutOfRangeValue)
{
    // Damage can make a document that still parses; whatever it then sets
    // must be a proper value of its parameter.
    const auto valid = otherValidBlock();
    juce::Random random (0x5eed);

    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock damaged (valid);
        auto* bytes = static_cast<uint8_t*> (damaged.getData());
        const auto changes = 1 + random.nextInt (4);

        for (int i = 0; i < changes; ++i)
        {
            const auto at = 8 + (size_t) random.nextInt ((int) damaged.getSize() - 8);
            const char replacements[] = "0123456789.-+eEinfaINFA\"<>/ &;#x\xc3\xf0";
            bytes[at] = (uint8_t) replacements[random.nextInt ((int) sizeof (replacements) - 1)];
        }

        restoreExactly (damaged.getData(), damaged.getSize());

        for (const auto& row : parameterRows())
        {
            const auto mirror = (processor.*row.mirror).load();
            const auto value = hostValue (processor, row.id);

            ASSERT_TRUE (std::isfinite (mirror)) << row.id << " round " << round;
            ASSERT_TRUE (std::isfinite (value)) << row.id << " round " << round;
            ASSERT_GE (value, row.min) << row.id;
            ASSERT_LE (value, row.max) << row.id;
        }
    }
}

TEST_F (StateBlockBadInput, NonFiniteHostValuesNeverReachAMirror)
{
    for (const auto& row : parameterRows())
    {
        for (const auto bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() })
        {
            static_cast<juce::AudioProcessorParameter&> (floatParameter (processor, row.id)).setValueNotifyingHost (bad);
            ASSERT_TRUE (std::isfinite ((processor.*row.mirror).load())) << row.id << " " << bad;
        }
    }

    // Whatever the tree kept of it (JUCE's parameter keeps a NaN it is handed,
    // so the block says "nan"), its block restores into a processor without harm.
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    ScopedSharedDocuments otherDocuments;
    GrendalAudioProcessor other;
    restore (other, block);

    for (const auto& row : parameterRows())
    {
        EXPECT_TRUE (std::isfinite ((other.*row.mirror).load())) << row.id;
        EXPECT_TRUE (std::isfinite (hostValue (other, row.id))) << row.id;
    }
}

//==============================================================================
namespace
{
    juce::MemoryBlock fromHex (const char* hex)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (hex);
        return block;
    }

    // A block of `depth` nested elements inside the root.
    juce::MemoryBlock deepBlock (int depth)
    {
        juce::MemoryOutputStream text;
        text << declaration() << " <KerrowQam>" << paramChild ("wetdry", "0.5");

        for (int i = 0; i < depth; ++i)
            text << "<X>";

        for (int i = 0; i < depth; ++i)
            text << "</X>";

        text << "</KerrowQam>";
        return makeBlock (text.toUTF8());
    }

    // Blocks that hung, overflowed or read out of bounds inside JUCE's parser.
    struct Fixture
    {
        const char* name;
        juce::MemoryBlock block;
    };

    std::vector<Fixture> hostileBlocks()
    {
        return {
            // Overlong UTF-8 forms (lead bytes C1) that JUCE's own check lets through
            // and its String then sizes wrongly: a heap overflow.
            { "overlong UTF-8", fromHex ("56433221683f3e203c4b3e3c2f4bc187c1876dc1873cc187c187c1876d6c20c1876dc1876d") },
            // <R><??>/ : an instruction inside the root followed by text, an endless loop.
            { "instruction then text", fromHex ("56433221580600003c523e3c3f3f3e2f") },
            // <w>&#X at the end: the parser reads past its text.
            { "reference cut short", fromHex ("5643322101073e203c773e262358") },
            // 30,000 levels: the parser's recursion overflows the stack.
            { "30,000 levels deep", deepBlock (30000) },
            // Text, then an element whose attributes run past 60 characters: JUCE's
            // single-line writer follows the text with a line break it does not
            // have, so the preset stamps crashed on rewriting it (a fuzz finding).
            { "text before a long element", makeBlock (declaration() + " <KerrowQam>" + paramChild ("wetdry", "0.5") + "t"
                                                       + "<PARAM padding=\"" + juce::String::repeatedString ("p", 60)
                                                       + "\" id=\"outvol\" value=\"1.0\"/></KerrowQam>") },
        };
    }
}

TEST_F (StateBlockBadInput, BlocksThatBrokeTheXmlParserAreRefused)
{
    PresetManager presets;

    for (const auto& fixture : hostileBlocks())
    {
        SCOPED_TRACE (fixture.name);
        const auto& block = fixture.block;

        // Exact-size copies, so that a read past the end shows under AddressSanitizer.
        std::vector<uint8_t> exact (static_cast<const uint8_t*> (block.getData()),
                                    static_cast<const uint8_t*> (block.getData()) + block.getSize());

        EXPECT_EQ (StateBlock::readXml (exact.data(), (int) exact.size()), nullptr);
        EXPECT_EQ (presets.getXmlFromBinary (exact.data(), (int) exact.size()), nullptr);
        restoreExactly (exact.data(), exact.size());
        expectUnchanged (fixture.name);
    }
}

TEST_F (StateBlockBadInput, NestingIsAllowedUpToSixtyFourElements)
{
    // The root and 63 levels below it: a legal, if odd, tree.
    restoreExactly (deepBlock (63).getData(), deepBlock (63).getSize());
    EXPECT_FLOAT_EQ (hostValue (processor, P::paramWetDry), 0.5f);

    auto levels = processor.treeState.state.getChildWithName ("X");
    int depth = 1;

    for (; levels.isValid(); levels = levels.getChildWithName ("X"))
        ++depth;

    EXPECT_EQ (depth, 64);

    // One more level is refused whole.
    moveAwayFromDefaults (processor);
    before = observe (processor);
    restoreExactly (deepBlock (64).getData(), deepBlock (64).getSize());
    expectUnchanged ("65 levels");
}

TEST_F (StateBlockBadInput, PresetFilesThatBrokeTheXmlParserLetAnInstanceStart)
{
    // Every listing reads every file: one such file used to hang or crash the
    // constructor of every instance.
    ScopedSharedDocuments folder;
    const auto presets = folder.getPresetFolder();
    ASSERT_TRUE (presets.createDirectory());

    std::vector<std::pair<juce::File, juce::MemoryBlock>> files;

    for (const auto& fixture : hostileBlocks())
    {
        const auto file = presets.getChildFile (juce::String (fixture.name).replaceCharacter (',', '_') + ".Qampreset");
        ASSERT_TRUE (file.replaceWithData (fixture.block.getData(), fixture.block.getSize()));
        files.emplace_back (file, fixture.block);
    }

    GrendalAudioProcessor started;

    for (const auto& row : parameterRows())
        EXPECT_FLOAT_EQ ((started.*row.mirror).load(), row.hostDefault) << row.id;

    for (const auto& [file, block] : files)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now)) << file.getFileName();
        EXPECT_TRUE (now == block) << file.getFileName() << " was rewritten";
    }
}

TEST_F (StateBlockBadInput, LargeBlocksAreReadInTimeProportionalToTheirSize)
{
    // A root attribute of several megabytes: the old completeness check walked
    // the text from its start for every character, which took minutes here
    // (and 8 s for 200 KB); the test's own time limit catches a return of that.
    const juce::String longValue = juce::String::repeatedString ("v", 4 * 1024 * 1024);
    const auto withAttribute = makeBlock (declaration() + " <KerrowQam big=\"" + longValue + "\">"
                                          + paramChild ("wetdry", "0.5") + "</KerrowQam>");

    restoreExactly (withAttribute.getData(), withAttribute.getSize());
    EXPECT_FLOAT_EQ (hostValue (processor, P::paramWetDry), 0.5f);
    EXPECT_EQ (processor.treeState.state.getProperty ("big").toString().length(), longValue.length());

    // As many elements and attributes as a block may hold: read whole.
    juce::MemoryOutputStream text;
    text << declaration() << " <KerrowQam>";

    for (int i = 0; i < 3000; ++i)
        text << "<EXTRA id=\"x" << i << "\" value=\"&#49;\"/><!-- --> ";

    text << paramChild ("wetdry", "0.75") << "</KerrowQam>";
    const auto manyChildren = makeBlock (text.toUTF8());

    restoreExactly (manyChildren.getData(), manyChildren.getSize());
    EXPECT_FLOAT_EQ (hostValue (processor, P::paramWetDry), 0.75f);
    EXPECT_EQ (processor.treeState.state.getNumChildren(), 3000 + 27);
    EXPECT_EQ (processor.treeState.state.getChildWithName ("EXTRA").getProperty ("value").toString(), "1");
}

TEST_F (StateBlockBadInput, BlocksOfTooManyNamesAreRefused)
{
    // JUCE pools every element and attribute name in one sorted array: a block
    // of many distinct names took time growing with their square (1.5 MB,
    // 3.6 s). A block holds at most 10,000 elements and attributes together.
    juce::MemoryOutputStream attributes;
    attributes << declaration() << " <KerrowQam>" << paramChild ("wetdry", "0.5") << "<A";

    for (int i = 0; i < 400000; ++i)
        attributes << " a" << i << "=\"\"";

    attributes << "/></KerrowQam>";

    juce::MemoryOutputStream elements;
    elements << declaration() << " <KerrowQam>" << paramChild ("wetdry", "0.5");

    for (int i = 0; i < 400000; ++i)
        elements << "<T" << i << "/>";

    elements << "</KerrowQam>";

    for (auto* text : { &attributes, &elements })
    {
        const auto block = makeBlock (text->toUTF8());
        restoreExactly (block.getData(), block.getSize());
        expectUnchanged ("many names");
    }
}

// A stored value that is no finite float is absent, as if the child carried
// no "value": the parameter takes its default, never an end of its range.
TEST_F (StateBlockBadInput, ValuesThatAreNoFiniteFloatCountAsAbsent)
{
    const char* const texts[] = { "nan", "-inf", "inf", "1e39", "-1e39", "3.5e38" };

    for (const auto* text : texts)
    {
        setParameter (processor, P::paramWetDry, 0.5f);
        setParameter (processor, P::paramLowPass, 0.5f);
        const auto block = makeBlock (document ("KerrowQam", paramChild ("wetdry", text) + paramChild ("lpass", "0.25")));
        restoreExactly (block.getData(), block.getSize());

        EXPECT_EQ (hostValue (processor, P::paramWetDry), 0.0f) << text;   // the default
        EXPECT_EQ (processor.valueWetDry.load(), 0.0f) << text;
        EXPECT_EQ (hostValue (processor, P::paramLowPass), 0.25f) << text;
    }

    // The largest float is a number like any other.
    const auto largest = makeBlock (document ("KerrowQam", paramChild ("wetdry", "3.4e38")));
    restoreExactly (largest.getData(), largest.getSize());
    EXPECT_EQ (hostValue (processor, P::paramWetDry), 1.0f);
}
