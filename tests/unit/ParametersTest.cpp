/*
 * Checks the plug-in's parameters from both sides: what a host sees, and what the processor
 * receives and stores. Most tests build a fresh processor and walk the shared table of expected
 * rows or a local table of cases, sending values or text through the JUCE parameter and comparing
 * the result with the parameter tree and the processor's atomic mirrors. Delivery tests use a
 * subclass that logs each listener call before passing it on, so they can count calls as well as
 * read the values. The last test pumps the message loop, because its undo records appear only
 * while messages are handled.
 */
#include "PluginProcessor.h"
#include "StateTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testsupport::floatParameter;
using testsupport::parameterRows;
using testsupport::setParameter;

namespace
{
    // AudioParameterFloat hides these overrides; hosts reach them through the base.
    const juce::AudioProcessorParameter& base (const juce::AudioParameterFloat& parameter)    { return parameter; }

    struct Parameters : ::testing::Test
    {
        // Declared before the processor, so it is constructed first and destroyed last. The
        // processor's whole life, including its destructor, falls inside this object's scope;
        // swapping the two members would break that.
        testsupport::ScopedSharedDocuments documents;
        GrendalAudioProcessor processor;
    };

    // Records every delivered change before the processor handles it.
    struct RecordingProcessor : GrendalAudioProcessor
    {
        struct Call
        {
            juce::String id;
            float value;
        };

        // Virtual dispatch reaches this override only once the base constructor has finished, so
        // calls made during construction go to the base version and never touch the vector, which
        // does not exist yet at that point.
        void parameterChanged (const juce::String& id, float value) override
        {
            // Logged first, so the entry holds the value as delivered, whatever the real handling
            // does afterwards.
            calls.push_back ({ id, value });
            // The real handling still has to run, because the tests also check the mirrors that it
            // keeps up to date.
            GrendalAudioProcessor::parameterChanged (id, value);
        }

        // Has no lock: the tests change parameters and read this list on the same thread. Tests
        // clear it before the change they want to count.
        std::vector<Call> calls;
    };

    struct ParameterDelivery : ::testing::Test
    {
        // Same order rule as in the other fixture: this outlives the processor.
        testsupport::ScopedSharedDocuments documents;
        RecordingProcessor processor;
    };
}

//==============================================================================
TEST_F (Parameters, IdentifierMembersHoldTheStoredIds)
{
    using P = GrendalAudioProcessor;

    // The pairs hold references to the static members, not copies of them. The address comparison
    // at the end of this test depends on that.
    const std::pair<const juce::String&, const char*> ids[] {
        { P::paramLowPass, "lpass" }, { P::paramHighPass, "hpass" },
        { P::param125Hz, "125hz" }, { P::param175Hz, "175hz" }, { P::param250Hz, "250hz" },
        { P::param350Hz, "350hz" }, { P::param500Hz, "500hz" }, { P::param750Hz, "750hz" },
        { P::param1000Hz, "1000hz" }, { P::param1400Hz, "1400hz" }, { P::param2000Hz, "2000hz" },
        { P::param2800Hz, "2800hz" }, { P::param4000Hz, "4000hz" }, { P::param5600Hz, "5600hz" },
        { P::paramToggleButton, "togbtn" }, { P::paramWetDry, "wetdry" }, { P::paramBypassButton, "bypass" },
        { P::paramPresetMenuIndexStorer, "pIndex" }, { P::paramMorphingSlider, "morphS" },
        { P::paramAButton, "abtn" }, { P::paramBButton, "bbtn" }, { P::paramCButton, "cbtn" },
        { P::paramRandButton, "randbtn" }, { P::paramOutputGain, "outvol" }, { P::paramLeftDelay, "ldelay" },
        { P::paramRightDelay, "rdelay" }, { P::paramFloorNoise, "noise" },
    };

    for (const auto& [member, expected] : ids)
        EXPECT_EQ (member, juce::String (expected));

    // The band table that the listeners, the layout, the change handling and
    // the editor iterate: the band members themselves, in band order.
    const char* const bands[] { "125hz", "175hz", "250hz", "350hz", "500hz", "750hz",
                                "1000hz", "1400hz", "2000hz", "2800hz", "4000hz", "5600hz" };
    // Has to stop the test on a mismatch, since the loop below indexes both tables with the same
    // counter.
    ASSERT_EQ (P::bandParameterIds.size(), std::size (bands));

    for (size_t band = 0; band < std::size (bands); ++band)
    {
        EXPECT_EQ (*P::bandParameterIds[band], juce::String (bands[band]));
        // Compares addresses, so a separate string with equal text would fail. The two filter
        // entries come first in the list, hence the offset: band 0 is entry 2, "125hz", and band
        // 11 is entry 13, "5600hz".
        EXPECT_EQ (P::bandParameterIds[band], &(ids[band + 2].first));
    }
}

TEST_F (Parameters, HostSeesTheTwentySevenInTableOrderWithTheirNamesRangesAndDefaults)
{
    const auto& parameters = processor.getParameters();
    // Stops here if the counts differ, because the loop uses the parameter's index to pick its
    // row.
    ASSERT_EQ (parameters.size(), (int) parameterRows().size());
    EXPECT_EQ (processor.getBypassParameter(), nullptr) << "the framework adds its own host bypass";

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = parameterRows()[(size_t) index];
        SCOPED_TRACE (row.id);

        // The list holds base class pointers, while the ID and range checks need the concrete
        // float type. The assertion that follows ends the test before a null pointer could be
        // used.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterIndex(), index);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), juce::String (row.name));
        EXPECT_EQ (parameter->getLabel(), juce::String (row.label));
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // Compared exactly, without tolerance: a slightly different interval or skew would map the
        // same normalised host value to a different plain one.
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // Continuous towards the host: the whole steps live only inside the plug-in.
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_EQ (base (*parameter).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());

        // The host's default is normalised to 0..1, so it is mapped back through the range before
        // it is compared with the plain value in the table.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (base (*parameter).getDefaultValue()), row.hostDefault);
    }
}

TEST_F (Parameters, ThreeDefaultsAreSnappedToTheGridAndTheirMirrorsStartThere)
{
    // The default sits 0.249 above the range start of 0.25118864. On a linear range up to
    // 3.9810719 that would normalise to about 0.067; the expected 0.33869 therefore also pins down
    // the skew.
    auto& outvol = floatParameter (processor, GrendalAudioProcessor::paramOutputGain);
    EXPECT_FLOAT_EQ (outvol.convertFrom0to1 (base (outvol).getDefaultValue()), 0.50018865f);
    EXPECT_NEAR (base (outvol).getDefaultValue(), 0.33869f, 1.0e-4f);

    for (auto* id : { &GrendalAudioProcessor::paramLeftDelay, &GrendalAudioProcessor::paramRightDelay })
    {
        auto& delay = floatParameter (processor, *id);
        // Normalised 0 is the start of the range, which for the delays is 0.001 and not zero.
        EXPECT_EQ (base (delay).getDefaultValue(), 0.0f);
        EXPECT_FLOAT_EQ (delay.convertFrom0to1 (base (delay).getDefaultValue()), 0.001f);
    }

    // The mirror holds what the tree holds, to the bit.
    EXPECT_EQ (processor.valueOutputGain.load(), processor.treeState.getRawParameterValue (GrendalAudioProcessor::paramOutputGain)->load());
    EXPECT_EQ (processor.valueLeftDelay.load(), processor.treeState.getRawParameterValue (GrendalAudioProcessor::paramLeftDelay)->load());
    EXPECT_EQ (processor.valueRightDelay.load(), processor.treeState.getRawParameterValue (GrendalAudioProcessor::paramRightDelay)->load());

    // And the delay line plays it: 1 ms, 44 samples at 44.1 kHz before any
    // preparation, recomputed for the prepared rate.
    EXPECT_EQ (processor.leftRightDelay->getDelaySamples (0), 44u);
    EXPECT_EQ (processor.leftRightDelay->getDelaySamples (1), 44u);
    // The sample count follows the rate: 0.001 s times 44100 is 44.1, giving 44 samples, and times
    // 48000 it is 48. Without this call the count would still be the one for 44.1 kHz.
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.leftRightDelay->getDelaySamples (0), 48u);
    EXPECT_EQ (processor.leftRightDelay->getDelaySamples (1), 48u);
}

TEST_F (Parameters, MirrorsStartAtTheirParametersValues)
{
    for (const auto& row : parameterRows())
    {
        // The table value is compared with float tolerance, but the tree value exactly, because
        // mirror and tree must hold the same number.
        EXPECT_FLOAT_EQ ((processor.*row.mirror).load(), row.hostDefault) << row.id;
        EXPECT_EQ ((processor.*row.mirror).load(), processor.treeState.getRawParameterValue (row.id)->load()) << row.id;
    }

    // Construction alone must leave both at zero; this fixture never opens an editor.
    EXPECT_EQ (processor.changeCounter.load(), 0);
    EXPECT_EQ (processor.editorReady.load(), 0);
}

//==============================================================================
TEST_F (Parameters, ValueToTextWritesTwoDecimalsAndTwoBlanks)
{
    struct Case
    {
        juce::String id;
        float value;
        const char* text;
    };

    // Two decimals hide small values: 0.0123 shows as "0.01" and the shortest delay, 0.001, as
    // "0.00". Text is therefore not a lossless copy of a value.
    const Case cases[] {
        { GrendalAudioProcessor::paramOutputGain, 0.50018865f, "0.50  " },
        { GrendalAudioProcessor::paramPresetMenuIndexStorer, 12.0f, "12.00  " },
        { GrendalAudioProcessor::paramPresetMenuIndexStorer, 1000.0f, "1000.00  " },
        { GrendalAudioProcessor::paramBypassButton, 1.0f, "1.00  " },
        { GrendalAudioProcessor::paramWetDry, 0.5f, "0.50  " },
        { GrendalAudioProcessor::paramLeftDelay, 0.0123f, "0.01  " },
        { GrendalAudioProcessor::paramLeftDelay, 0.001f, "0.00  " },
        { GrendalAudioProcessor::paramOutputGain, 3.9810719f, "3.98  " },
        { GrendalAudioProcessor::paramLowPass, 0.0f, "0.00  " },
    };

    for (const auto& c : cases)
    {
        auto& parameter = floatParameter (processor, c.id);
        // getText takes a normalised value, so the plain one is converted first and the parameter
        // maps it back before formatting.
        const auto normalised = parameter.convertTo0to1 (c.value);

        // The length the host asks for plays no part.
        EXPECT_EQ (base (parameter).getText (normalised, 1024), c.text) << c.id << " " << c.value;
        // A limit of 2 is shorter than every expected text, so any truncation would show here.
        EXPECT_EQ (base (parameter).getText (normalised, 2), c.text) << c.id << " " << c.value;
        EXPECT_EQ (GrendalAudioProcessor::valueToText (c.value, 0), c.text);
    }

    // Every parameter shows its default through the same function.
    for (const auto& row : parameterRows())
    {
        auto& parameter = floatParameter (processor, row.id);
        EXPECT_EQ (base (parameter).getText (base (parameter).getDefaultValue(), 100), juce::String (row.hostDefault, 2) + "  ") << row.id;
    }
}

TEST_F (Parameters, TypedTextDropsItsLastTwoCharactersAndIsSnappedAndLimited)
{
    using P = GrendalAudioProcessor;

    struct Case
    {
        juce::String id;
        juce::String text;
        float expected;
    };

    // Each text goes through three stages: two characters are dropped, the rest is read as a
    // number, and the result is snapped and limited to the range. "0.75" becomes "0." and reads as
    // 0, "0.12345  " snaps to 0.123, and "abc  " reads as 0, which the left delay raises to its
    // minimum of 0.001.
    const Case cases[] {
        { P::paramWetDry, "0.75  ", 0.75f },
        { P::paramWetDry, "0.75", 0.0f },                 // "7" and "5" are what gets dropped
        { P::paramWetDry, "5", 0.0f },
        { P::paramWetDry, "", 0.0f },
        { P::paramWetDry, "2.5  ", 1.0f },
        { P::paramWetDry, "0.12345  ", 0.123f },
        { P::paramWetDry, "  0.5  ", 0.5f },              // leading white space is skipped
        { P::paramWetDry, "0.5dB", 0.5f },                // whatever the last two characters are
        { P::paramWetDry, juce::String (juce::CharPointer_UTF8 ("0.5\xc3\xa9\xc3\xa9")), 0.5f },  // characters, not bytes
        { P::paramWetDry, "-3  ", 0.0f },
        { P::paramLeftDelay, "abc  ", 0.001f },
        { P::paramOutputGain, "abc  ", 0.25118864f },
        { P::paramOutputGain, "99  ", 3.9810719f },
        { P::paramRightDelay, "0.05  ", 0.05f },
        { P::paramPresetMenuIndexStorer, "12.4  ", 12.0f },
        { P::paramPresetMenuIndexStorer, "5000  ", 1000.0f },
        { P::paramAButton, "0.7  ", 1.0f },
        { P::paramAButton, "0.4  ", 0.0f },
        // Not-a-number and infinity read as numbers in JUCE; here they read as 0.
        { P::paramWetDry, "nan  ", 0.0f },
        { P::paramWetDry, "inf  ", 0.0f },
        { P::paramWetDry, "-inf  ", 0.0f },
        { P::paramWetDry, "1e39  ", 0.0f },               // too large for a float
        { P::paramOutputGain, "nan  ", 0.25118864f },
        { P::paramOutputGain, "inf  ", 0.25118864f },
        { P::paramLeftDelay, "inf  ", 0.001f },
        { P::paramPresetMenuIndexStorer, "inf  ", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " \"" + c.text + "\"");

        // Start away from the expected value so that the change shows.
        auto& parameter = floatParameter (processor, c.id);
        // Expected values above the range start begin from the bottom, the others from the top.
        // For 0.75 the parameter starts at 0, and for 0 it starts at its maximum, so text that had
        // no effect could not pass.
        parameter.setValueNotifyingHost (c.expected > parameter.getNormalisableRange().start ? 0.0f : 1.0f);

        // Returns a normalised value, already limited to the range, which is what
        // setValueNotifyingHost expects.
        const auto normalised = base (parameter).getValueForText (c.text);
        ASSERT_TRUE (std::isfinite (normalised));
        parameter.setValueNotifyingHost (normalised);

        EXPECT_NEAR (parameter.get(), c.expected, 1.0e-6f);
        // Finds the row by parameter index, which relies on the table having the same order as the
        // processor's parameters.
        EXPECT_TRUE (std::isfinite ((processor.*testsupport::parameterRows()[(size_t) parameter.getParameterIndex()].mirror).load()));
    }
}

// Calls the static conversion directly, without a processor, so no range can hide a bad result by
// limiting it. "1e39" belongs here because the largest float is about 3.4e38.
TEST (TextConversion, NonFiniteTextReadsAsZero)
{
    for (auto* text : { "nan  ", "NaN  ", "inf  ", "-inf  ", "Infinity  ", "1e39  ", "-1e39  " })
    {
        const auto value = GrendalAudioProcessor::textToValue (text);
        EXPECT_TRUE (std::isfinite (value)) << text;
        EXPECT_EQ (value, 0.0f) << text;
    }

    EXPECT_EQ (GrendalAudioProcessor::textToValue ("0.75  "), 0.75f);
    EXPECT_EQ (GrendalAudioProcessor::textToValue ("0.75"), 0.0f);
    // A text shorter than two characters leaves nothing to read and gives 0.
    EXPECT_EQ (GrendalAudioProcessor::textToValue ("x"), 0.0f);
}

//==============================================================================
TEST_F (ParameterDelivery, OneChangeOfAnyParameterReachesTheListenerExactlyOnce)
{
    // The target is the end of the range farther from the current value, so it always differs.
    // "pIndex" runs from 0 to 1000: at 500 or below it is sent to 1000, above that to 0.
    for (const auto& row : parameterRows())
    {
        SCOPED_TRACE (row.id);
        auto& parameter = floatParameter (processor, row.id);

        // A value on the grid away from the current one.
        const auto target = testsupport::hostValue (processor, row.id) > (row.min + row.max) * 0.5f ? row.min : row.max;

        processor.calls.clear();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (target));

        // No messages are pumped in between, so the call must arrive before setValueNotifyingHost
        // returns. Stopping on a wrong count also protects the access to the first entry.
        ASSERT_EQ (processor.calls.size(), 1u);
        EXPECT_EQ (processor.calls[0].id, row.id);
        EXPECT_FLOAT_EQ (processor.calls[0].value, target);
        EXPECT_FLOAT_EQ ((processor.*row.mirror).load(), target);

        // The same value again is no change.
        processor.calls.clear();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (target));
        EXPECT_TRUE (processor.calls.empty());
    }
}

TEST_F (ParameterDelivery, ValuesArriveSnappedToTheirGrid)
{
    struct Case
    {
        juce::String id;
        float set, arrives;
    };

    // The rows run in order on one processor, and the checks after the loop depend on the last row
    // for each identifier: 12.6 leaves "pIndex" at 13 and 0.7 leaves the A button at 1.
    const Case cases[] {
        { GrendalAudioProcessor::paramPresetMenuIndexStorer, 12.4f, 12.0f },
        { GrendalAudioProcessor::paramPresetMenuIndexStorer, 12.6f, 13.0f },
        { GrendalAudioProcessor::paramAButton, 0.3f, 0.0f },
        { GrendalAudioProcessor::paramAButton, 0.7f, 1.0f },
        { GrendalAudioProcessor::paramFloorNoise, 0.7f, 1.0f },
        { GrendalAudioProcessor::paramWetDry, 0.12345f, 0.123f },
        { GrendalAudioProcessor::paramLeftDelay, 0.01234f, 0.0123f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " " + juce::String (c.set));
        processor.calls.clear();
        setParameter (processor, c.id, c.set);

        ASSERT_EQ (processor.calls.size(), 1u);
        EXPECT_EQ (processor.calls[0].id, c.id);
        EXPECT_NEAR (processor.calls[0].value, c.arrives, 1.0e-6f);
    }

    // Delivered values are exactly on the grid, so the mirror of "pIndex" is a whole number.
    EXPECT_EQ (processor.currentPresetIndex.load(), 13.0f);
    EXPECT_EQ (processor.valueAButton.load(), 1.0f);
}

//==============================================================================
// With no editor, nothing else starts an undo transaction: host automation
// would pile every flushed value change into one ever-growing transaction.
TEST_F (Parameters, HostAutomationWithoutAnEditorKeepsTheUndoHistoryBounded)
{
    auto& undo = processor.undoManager;
    // Drops whatever was recorded before, so the checks at the end concern only the changes made
    // here.
    undo.clearUndoHistory();

    const juce::String ids[] { GrendalAudioProcessor::paramWetDry, GrendalAudioProcessor::paramLowPass,
                               GrendalAudioProcessor::param1000Hz, GrendalAudioProcessor::paramMorphingSlider };

    int largestTransaction = 0, transactionsStarted = 0, previousCount = 0, flushedChanges = 0;
    // Runs until two new transactions have begun; the deadline only ends a
    // run in which that never happens.
    const auto deadline = juce::Time::getMillisecondCounter() + testsupport::waitBoundMs;

    for (int step = 0; transactionsStarted < 2 && juce::Time::getMillisecondCounter() < deadline; ++step)
    {
        // Moves each parameter by 0.037 per step and wraps below 1. For an identifier of six
        // characters the values run 0.006, 0.043, 0.080 and so on. As 37 and 1000 share no factor,
        // a value comes back only after 1000 steps, so each step brings a new one.
        for (auto& id : ids)
            setParameter (processor, id, (float) ((step * 37 + id.length()) % 1000) / 1000.0f);

        // Counts the values sent, four per step, as the yardstick for the size limit at the end.
        flushedChanges += (int) std::size (ids);
        // The tree copies parameter values into its state from a timer on the message thread, and
        // only that copy reaches the undo manager. Without pumping, the history would stay empty.
        testsupport::pumpMessages (25);

        const auto count = undo.getNumActionsInCurrentTransaction();

        // Within one transaction the count can only grow, so a drop means a new one has begun.
        // Counts of 4, 8, 12, 4 register one start.
        if (count < previousCount)
            ++transactionsStarted;

        previousCount = count;
        largestTransaction = juce::jmax (largestTransaction, count);
    }

    ASSERT_TRUE (undo.canUndo()) << "the tree records automation through the undo manager";
    // Tells the two ways out of the loop apart: ending at the deadline leaves fewer than two
    // starts and fails here.
    EXPECT_GE (transactionsStarted, 2) << "no new transactions were begun in " << testsupport::waitBoundMs / 1000 << " s";
    // Each description stands for one transaction that can be undone, so the history itself must
    // show the split. The size check after it compares with the total: of 400 values sent, no
    // transaction may hold 300 or more.
    EXPECT_GE (undo.getUndoDescriptions().size(), 2);
    // About one second's worth of changes at most sits in one transaction.
    EXPECT_LT (largestTransaction, flushedChanges * 3 / 4);
}
