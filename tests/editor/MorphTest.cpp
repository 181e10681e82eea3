#include "EditorTestSupport.h"
#include "MorphBlend.h"

#include <gtest/gtest.h>

using namespace editortest;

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
            holder.open();
            panel().presetBar.presetCombo.setSelectedItemIndex (0, juce::dontSendNotification);
            // Chosen as the user does, so that the menu stores it and a rescan keeps it.
            panel().morphTargetMenu.morphCombo.setSelectedItemIndex (1, juce::sendNotificationSync);
            EditorHolder::pump (30);
            panel().morphTargetMenu.morphChanged = 0;
        }

        FilterBankGui& panel()    { return holder.panel(); }

        void morphTo (double t)
        {
            panel().morphSlider.setValue (t, juce::dontSendNotification);
            panel().sliderValueChanged (&panel().morphSlider);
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

    EditorHolder::pump (50);   // the attachments hear of it asynchronously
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
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.5, 1.0e-6);
    EXPECT_EQ (panel().outputGainKnob.getValue(), before);
}

TEST_F (Morph, CapitalIdsArePairedButMoveNoControl)
{
    openWith (param ("LPASS", 0.2f) + param ("hpass", 0.2f), param ("LPASS", 0.8f) + param ("hpass", 0.8f));
    panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);
    morphTo (0.5);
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

    // A file that is no preset falls back to the first one too.
    holder.presetFolder().getChildFile ("Target.Qampreset").replaceWithText ("not a state block");
    morphTo (0.25);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.2, 1.0e-6);
}

TEST_F (Morph, ADisabledSliderMovesNothing)
{
    openWith (param ("lpass", 0.2f), param ("lpass", 0.8f));
    panel().lowPassKnob.setValue (0.9, juce::dontSendNotification);
    panel().morphSlider.setEnabled (false);
    morphTo (0.5);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);

    panel().morphSlider.setEnabled (true);
    panel().setEnabled (false);   // a disabled parent counts too
    morphTo (0.5);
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
    EXPECT_EQ (panel().morphTargetMenu.morphChanged, 1);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.9, 1.0e-6);

    panel().presetBar.comboChangeCount = juce::jmax (2, countAtOpening);
    panel().presetBar.morphRescanRequest = 1;
    holder.snapshot();
    EXPECT_EQ (panel().morphTargetMenu.morphChanged, 0);
    EXPECT_EQ (panel().presetBar.morphRescanRequest, 0);
    EXPECT_NEAR (panel().lowPassKnob.getValue(), 0.5, 1.0e-6);
}
