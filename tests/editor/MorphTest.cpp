#include "EditorTestSupport.h"
#include "MorphBlend.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace presettest;

namespace
{
    juce::String tree (const juce::String& params)
    {
        return "<KerrowQam>" + params + "<PARAM id=\"pIndex\" value=\"0\"/></KerrowQam>";
    }

    juce::String param (const char* id, float value)
    {
        return "<PARAM id=\"" + juce::String (id) + "\" value=\"" + juce::String (value) + "\"/>";
    }

    // Two presets in a temporary folder ("Default" first, then "Target"),
    // an editor open on them, the preset bar on Default and the target on Target.
    class Morph : public ::testing::Test
    {
    protected:
        void openWith (const juce::String& defaultParams, const juce::String& targetParams)
        {
            holder.addPreset ("Default", tree (defaultParams));
            holder.addPreset ("Target", tree (targetParams));
            holder.openOnScreen();
            panel().presetBar.presetCombo.setSelectedItemIndex (0, juce::dontSendNotification);
            // Chosen as the user does, so that the menu stores it and a rescan keeps it.
            panel().morphTargetMenu.morphCombo.setSelectedItemIndex (1, juce::sendNotificationSync);
            ASSERT_TRUE (testsupport::drainMessages (2));
            panel().morphTargetMenu.morphChanged = 0;
        }

        FilterBankGui& panel()    { return holder.panel(); }

        // The user moves the slider: its attachment hands the move to the
        // processor, and the panel carries it out once it is there.
        void morphTo (double t)
        {
            panel().morphSlider.setValue (t, juce::sendNotificationSync);
            panel().followMorph();
        }

        EditorHolder holder;
    };
}

TEST (MorphBlendArithmetic, BlendsStraightFromTheCurrentToTheTarget)
{
    struct Case { float p, q; double t; float want; };

    const Case cases[] = {
        { 0.2f, 0.8f, 0.25, 0.35f },
        { 0.8f, 0.2f, 0.25, 0.65f },
        { 0.2f, 0.8f, 0.0, 0.2f },
        { 0.2f, 0.8f, 1.0, 0.8f },
        { 0.8f, 0.2f, 0.0, 0.8f },
        { 0.8f, 0.2f, 1.0, 0.2f },
        { 0.5f, 0.5f, 0.7, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MorphBlend::blend (c.p, c.q, c.t), c.want, 1.0e-6f) << c.p << " " << c.q << " " << c.t;
}

TEST (MorphBlendArithmetic, SkipsTheNonKnobEntriesIgnoringCaseAndKeepsDocumentOrder)
{
    auto root = juce::parseXML ("<KERROWQAM><PARAM id=\"NOISE\" value=\"1\"/><PARAM id=\"lpass\" value=\"0.5\"/>"
                                "<PARAM id=\"MorphS\" value=\"1\"/><OTHER id=\"hpass\" value=\"1\"/>"
                                "<param id=\"LPASS\" value=\"abc\"/><PARAM id=\"reddotstate\" value=\"1\"/></KERROWQAM>");
    const auto entries = MorphBlend::entriesOf (root.get(), "KerrowQam");
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].id, "lpass");
    EXPECT_FLOAT_EQ (entries[0].value, 0.5f);
    EXPECT_EQ (entries[1].id, "LPASS");
    EXPECT_FLOAT_EQ (entries[1].value, 0.0f);

    auto other = juce::parseXML ("<Other><PARAM id=\"lpass\" value=\"0.5\"/></Other>");
    EXPECT_TRUE (MorphBlend::entriesOf (other.get(), "KerrowQam").empty());
    EXPECT_TRUE (MorphBlend::entriesOf (nullptr, "KerrowQam").empty());
}

TEST_F (Morph, TheWorkedNumbersMoveTheKnobsAndThenTheParameters)
{
    openWith (param ("lpass", 0.2f) + param ("hpass", 0.8f) + param ("750hz", 0.1f) + param ("ldelay", 0.0f),
              param ("lpass", 0.8f) + param ("hpass", 0.2f) + param ("750hz", 0.9f) + param ("ldelay", 0.01f));
    morphTo (0.25);

    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.35, 1.0e-6);
    EXPECT_NEAR (panel().highPassKnob.getValue(), 0.65, 1.0e-6);
    EXPECT_NEAR (panel().bandKnobs[5].getValue(), 0.3, 1.0e-6);

    // The parameters follow the knobs asynchronously.
    ASSERT_TRUE (testsupport::pumpUntil ("the blend's writes to the parameters", [this]
    {
        return std::abs (parameter (holder.proc(), GrendalAudioProcessor::paramLowPass) - 0.35f) <= 1.0e-6f
            && std::abs (parameter (holder.proc(), GrendalAudioProcessor::paramHighPass) - 0.65f) <= 1.0e-6f;
    }));
    EXPECT_NEAR (parameter (holder.proc(), GrendalAudioProcessor::paramLowPass), 0.35f, 1.0e-6f);
    EXPECT_NEAR (parameter (holder.proc(), GrendalAudioProcessor::paramHighPass), 0.65f, 1.0e-6f);

    morphTo (1.0);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.8, 1.0e-6);
    morphTo (0.0);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.2, 1.0e-6);
}

TEST_F (Morph, AnEntryMissingFromOneFileLeavesItsKnobAlone)
{
    openWith (param ("lpass", 0.2f) + param ("outvol", 1.0f), param ("lpass", 0.8f));
    panel().outputGainKnob.setValue (0.7, juce::dontSendNotification);
    const auto before = panel().outputGainKnob.getValue();
    morphTo (0.5);
    holder.letTimersRun();
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.5, 1.0e-6);
    EXPECT_EQ (panel().outputGainKnob.getValue(), before);
}

TEST_F (Morph, CapitalIdsArePairedButMoveNoControl)
{
    openWith (param ("LPASS", 0.2f) + param ("hpass", 0.2f), param ("LPASS", 0.8f) + param ("hpass", 0.8f));
    panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);
    morphTo (0.5);
    holder.letTimersRun();
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);
    EXPECT_NEAR (panel().highPassKnob.getValue(), 0.5, 1.0e-6);
}

TEST_F (Morph, NothingSelectedFallsBackToTheFirstPreset)
{
    openWith (param ("lpass", 0.2f), param ("lpass", 0.8f));

    // The preset bar shows nothing: the first file stands in for the current preset.
    panel().presetBar.presetCombo.setSelectedId (0, juce::dontSendNotification);
    morphTo (0.5);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.5, 1.0e-6);

    // The target menu shows nothing: position 0 is the target.
    panel().morphTargetMenu.morphCombo.setSelectedId (0, juce::dontSendNotification);
    panel().presetBar.presetCombo.setSelectedItemIndex (1, juce::dontSendNotification);
    morphTo (0.25);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.65, 1.0e-6);

    // That blend's writes land first, so that they are not taken for a move
    // of the step below.
    holder.catchUp();

    // A current preset whose file is no preset is no stand-in for another:
    // nothing moves.
    holder.presetFolder().getChildFile ("Target.Qampreset").replaceWithText ("not a state block");
    panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);
    morphTo (0.3);
    holder.letTimersRun();
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);
}

TEST_F (Morph, ADisabledSliderMovesNothing)
{
    openWith (param ("lpass", 0.2f), param ("lpass", 0.8f));
    panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);
    panel().morphSlider.setEnabled (false);
    morphTo (0.5);
    holder.letTimersRun();
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);

    panel().morphSlider.setEnabled (true);
    panel().setEnabled (false);   // a disabled parent counts too
    morphTo (0.5);
    holder.letTimersRun();
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);
}

TEST_F (Morph, PaintReappliesAfterASelectionButATargetChangeWaitsForOne)
{
    openWith (param ("lpass", 0.2f), param ("lpass", 0.8f));
    panel().morphSlider.setValue (0.5, juce::dontSendNotification);
    panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);

    const int countAtOpening = panel().presetBar.comboChangeCount;
    panel().morphTargetMenu.morphChanged = 1;
    panel().presetBar.comboChangeCount = 1;
    holder.snapshot();
    holder.letTimersRun();
    EXPECT_EQ (panel().morphTargetMenu.morphChanged, 1);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);

    panel().presetBar.comboChangeCount = juce::jmax (2, countAtOpening);
    panel().presetBar.morphRescanRequest = 1;
    holder.snapshot();
    EXPECT_EQ (panel().morphTargetMenu.morphChanged, 0);
    EXPECT_EQ (panel().presetBar.morphRescanRequest, 0);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.5, 1.0e-6);
}

//==============================================================================
namespace
{
    // Every knob the morph can move, as the panel holds them.
    std::vector<juce::Slider*> morphedKnobs (FilterBankGui& panel)
    {
        std::vector<juce::Slider*> knobs { &panel.lowPassKnob, &panel.highPassKnob, &panel.wetDryKnob,
                                           &panel.outputGainKnob, &panel.leftDelaySlider, &panel.rightDelaySlider };

        for (auto& knob : panel.bandKnobs)
            knobs.push_back (&knob);

        return knobs;
    }

    // Checked before any message is pumped: a slider handed NaN posts updates
    // to its value forever, and the message loop would never come back.
    ::testing::AssertionResult knobsAreFinite (FilterBankGui& panel)
    {
        for (auto* knob : morphedKnobs (panel))
            if (! std::isfinite (knob->getValue()))
                return ::testing::AssertionFailure() << knob->getValue() << " on a knob";

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult parametersAreFinite (GrendalAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            if (! std::isfinite (parameter->getValue()))
                return ::testing::AssertionFailure() << parameter->getName (64) << " holds " << parameter->getValue();

        for (const auto* mirror : { &processor.valueLowPass, &processor.valueHighPass, &processor.valueWetDry,
                                    &processor.valueOutputGain, &processor.valueLeftDelay, &processor.valueRightDelay })
            if (! std::isfinite (mirror->load()))
                return ::testing::AssertionFailure() << "a mirror holds " << mirror->load();

        return ::testing::AssertionSuccess();
    }

    // A preset whose low-pass and wet/dry values are `bad` and whose high-pass
    // is a plain 0.8, beside a "Default" with plain values.
    struct NonFiniteFolder
    {
        explicit NonFiniteFolder (EditorHolder& holder, const char* bad)
        {
            holder.addPreset ("Default", tree (param ("lpass", 0.2f) + param ("hpass", 0.2f) + param ("wetdry", 0.4f)));
            holder.addPreset ("Bad", "<KerrowQam><PARAM id=\"lpass\" value=\"" + juce::String (bad) + "\"/>"
                                     + param ("hpass", 0.8f)
                                     + "<PARAM id=\"wetdry\" value=\"" + juce::String (bad) + "\"/>"
                                     "<PARAM id=\"pIndex\" value=\"0\"/>"
                                     "<EXTRA2 id=\"morphpresetindex\" value=\"Bad\"/></KerrowQam>");
        }
    };

    // One editor over such a folder per text that is no finite float.
    class MorphNonFinite : public ::testing::TestWithParam<const char*>
    {
    protected:
        // Past the panel's first looks at the morph (its short timer) and what
        // the opening posted.
        FilterBankGui& openEditor()
        {
            holder.openOnScreen();
            EXPECT_TRUE (testsupport::pumpPastTimers (EditorHolder::morphLookMs));
            return holder.panel();
        }

        // What the attachments make of the knobs, once their messages ran:
        // the blend's writes, and what those posted.
        void expectFiniteParametersAfterwards()
        {
            ASSERT_TRUE (testsupport::drainMessages (3));
            EXPECT_TRUE (parametersAreFinite (holder.proc()));
        }

        EditorHolder holder;
        NonFiniteFolder folder { holder, GetParam() };
    };
}

INSTANTIATE_TEST_SUITE_P (Texts, MorphNonFinite, ::testing::Values ("nan", "-inf", "1e39"));

TEST (MorphBlendArithmetic, ValuesThatAreNoFiniteFloatAreAbsent)
{
    for (const auto* bad : { "nan", "NaN", "inf", "-inf", "Infinity", "1e39", "-3.5e38" })
    {
        auto root = juce::parseXML ("<KerrowQam><PARAM id=\"lpass\" value=\"" + juce::String (bad) + "\"/>"
                                    "<PARAM id=\"hpass\" value=\"3.4e38\"/><PARAM id=\"wetdry\" value=\"abc\"/></KerrowQam>");
        const auto entries = MorphBlend::entriesOf (root.get(), "KerrowQam");
        ASSERT_EQ (entries.size(), 2u) << bad;
        EXPECT_EQ (entries[0].id, "hpass");
        EXPECT_EQ (entries[1].id, "wetdry");   // not a number reads 0, as before
        EXPECT_EQ (entries[1].value, 0.0f);
    }

    // Two finite values whose distance is beyond float range blend to nothing.
    std::vector<MorphBlend::Entry> low { { "hpass", -3.0e38f } }, high { { "hpass", 3.0e38f } };
    int applied = 0;
    MorphBlend::blendAll (low, high, 0.0, [&] (const juce::String&, float) { ++applied; });
    EXPECT_EQ (applied, 0);
}

// The three ways a non-finite value reached a slider: opening on a project
// that names such a preset as the loaded one and the target, picking it, and
// dragging toward it. Opening morphs nothing at all; otherwise the entry is
// skipped and the other entries still blend.
TEST_P (MorphNonFinite, OpeningOnSuchAPresetAndTargetMovesNothing)
{
    auto& processor = holder.makeProcessor();
    processor.treeState.state.getOrCreateChildWithName ("PRESETNAME", nullptr).setProperty ("id", "Bad", nullptr);
    processor.treeState.state.getOrCreateChildWithName ("EXTRA2", nullptr)
        .setProperty ("id", "morphpresetindex", nullptr).setProperty ("value", "Bad", nullptr);
    setParameter (processor, "morphS", 0.5f);
    const auto before = allParametersButPosition (processor);

    auto& panel = openEditor();
    ASSERT_EQ (panel.presetBar.presetCombo.getText(), "Bad");
    ASSERT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Bad");
    ASSERT_TRUE (knobsAreFinite (panel));

    holder.snapshot();
    ASSERT_TRUE (knobsAreFinite (panel));

    holder.letTimersRun();
    expectFiniteParametersAfterwards();
    EXPECT_EQ (allParametersButPosition (processor), before);
}

TEST_P (MorphNonFinite, PickingSuchAPresetMovesOnlyFiniteValues)
{
    auto& panel = openEditor();
    panel.morphSlider.setValue (0.25, juce::sendNotificationSync);

    panel.presetBar.presetCombo.setSelectedItemIndex (1, juce::sendNotificationSync);   // "Bad"
    ASSERT_EQ (panel.presetBar.presetCombo.getText(), "Bad");
    const auto lowPassBefore = panel.lowPassKnob.getValue();

    // The paint after a pick rescans the target menu, which takes the target
    // the loaded preset names (itself), and re-applies the morph.
    holder.snapshot();
    ASSERT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Bad");
    ASSERT_TRUE (knobsAreFinite (panel));
    holder.letTimersRun();
    EXPECT_NEAR (panel.highPassKnob.getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (panel.lowPassKnob.getValue(), lowPassBefore);

    expectFiniteParametersAfterwards();
}

TEST_P (MorphNonFinite, DraggingTowardSuchATargetMovesOnlyFiniteValues)
{
    auto& panel = openEditor();
    panel.morphTargetMenu.morphCombo.setSelectedItemIndex (1, juce::sendNotificationSync);   // "Bad"
    panel.lowPassKnob.setValue (0.6, juce::dontSendNotification);
    const auto lowPassBefore = panel.lowPassKnob.getValue();

    for (const auto t : { 0.0, 0.3, 1.0 })
    {
        panel.morphSlider.setValue (t, juce::sendNotificationSync);
        panel.followMorph();
        ASSERT_TRUE (knobsAreFinite (panel)) << t;
        holder.letTimersRun();
        EXPECT_NEAR (panel.highPassKnob.getValue(), 0.2 + t * 0.6, 1.0e-6);
        EXPECT_EQ (panel.lowPassKnob.getValue(), lowPassBefore);
    }

    expectFiniteParametersAfterwards();
}

// The morph blends with the file the target menu shows, wherever the folder
// now lists it; a target that has gone, or cannot be read, moves nothing.
TEST_F (Morph, TheTargetIsTheFileTheMenuShows)
{
    openWith (param ("lpass", 0.2f), param ("lpass", 0.8f));

    // Another instance adds a preset that sorts before "Target".
    holder.addPreset ("Aardvark", tree (param ("lpass", 0.5f)));
    morphTo (1.0);
    holder.letTimersRun();
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (panel().morphTargetMenu.morphCombo.getText(), "Target");

    const auto targetFile = holder.presetFolder().getChildFile ("Target.Qampreset");

    for (const auto& damage : { "unreadable", "gone" })
    {
        SCOPED_TRACE (damage);
        if (juce::String (damage) == "gone")
            targetFile.deleteFile();
        else
            writeBytes (targetFile, paddedBlock (tree (param ("lpass", 0.8f)), PresetManager::maxPresetFileSize + 1));

        panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);
        morphTo (0.5);
        holder.letTimersRun();
        EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);
    }
}
