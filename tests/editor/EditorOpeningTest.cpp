// Opening, showing again and restoring are no edits: the editor shows the
// state it finds, and the morph moves the knobs only when the user or the
// host's automation moves the morph.

#include "EditorTestSupport.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editortest;
using namespace presettest;

namespace
{
    // Default, Alpha, Bravo, Charlie (wet/dry 0, 0.1, 0.2, 0.3) and the
    // project a user saved: Alpha loaded, Charlie as the target, the morph at
    // 0.3, then wet/dry turned to 0.234 and the floor noise switched on.
    class EditorOpening : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const char* names[] = { "Default", "Alpha", "Bravo", "Charlie" };

            for (int i = 0; i < 4; ++i)
                holder.addPreset (names[i], presetTree (0.1f * (float) i, i, 2.0f + 0.1f * (float) i,
                                                        "<PARAM id=\"morphS\" value=\"0\"/><PRESETNAME id=\""
                                                            + juce::String (names[i]) + "\" value=\"0\"/>"));

            auto tree = readPreset (holder.presetFolder().getChildFile ("Alpha.Qampreset"));
            setValue (*tree, "morphS", "0.3");
            setValue (*tree, "wetdry", "0.234");
            tree->createNewChildElement ("PARAM")->setAttribute ("id", "noise");
            setValue (*tree, "noise", "1");
            auto* target = tree->createNewChildElement ("EXTRA2");
            target->setAttribute ("id", "morphpresetindex");
            target->setAttribute ("value", "Charlie");
            StateBlock::writeXml (*tree, project);
        }

        static void setValue (juce::XmlElement& tree, const juce::String& id, const juce::String& value)
        {
            for (auto* child : tree.getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                    child->setAttribute ("value", value);
        }

        void restoreProject (GrendalAudioProcessor& processor) const
        {
            processor.setStateInformation (project.getData(), (int) project.getSize());
        }

        float wetDry()    { return parameter (holder.proc(), GrendalAudioProcessor::paramWetDry); }

        // What the user does: the slider moves, its listeners hear of it.
        // The panel carries the move out once it has reached the processor.
        void dragMorphTo (double t)
        {
            holder.panel().morphSlider.setValue (t, juce::sendNotificationSync);
            holder.catchUp();
        }

        // Paints, the bar's quiet second ends, and what the paints posted
        // (the target menu's report after a pick) is handled and painted.
        void paintAndTick()
        {
            holder.catchUp();
            holder.snapshot();
            holder.panel().presetBar.timerCallback();
            holder.snapshot();
            holder.catchUp();
            holder.snapshot();
        }

        EditorHolder holder;
        juce::MemoryBlock project;
    };
}

TEST_F (EditorOpening, OpeningAndTheSlidersCatchingUpChangeNothing)
{
    auto& processor = holder.makeProcessor();
    restoreProject (processor);
    const auto restored = testsupport::saveText (processor);

    holder.open();
    auto& panel = holder.panel();

    // In a host the attachments give the sliders their values only after the
    // editor is built: the morph slider arrives at the state's own position.
    panel.morphSlider.setValue (0.0, juce::dontSendNotification);
    panel.morphSlider.setValue (0.3, juce::sendNotificationSync);
    paintAndTick();

    // Nor later, from the morph's look, the bar's tick or another timer.
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    EXPECT_EQ (testsupport::saveText (processor), restored);
    EXPECT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
    EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");
    EXPECT_EQ (panel.presetBar.getRedDotState(), 0);
}

TEST_F (EditorOpening, ARestoreWhileOpenIsShownNotMorphedAndTheHostsMorphBlendsFromIt)
{
    holder.openOnScreen();
    auto& panel = holder.panel();
    auto& processor = holder.proc();
    dragMorphTo (0.6);
    paintAndTick();

    // The host restores on a thread of its own; the sliders hear of it later.
    std::thread host ([&] { restoreProject (processor); });
    host.join();
    const auto restored = testsupport::saveText (processor);
    paintAndTick();
    holder.letTimersRun (EditorHolder::presetBarTickMs);

    EXPECT_EQ (testsupport::saveText (processor), restored);
    EXPECT_NEAR (wetDry(), 0.234f, 1.0e-6f);
    EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.234, 1.0e-6);
    EXPECT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
    EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");
    EXPECT_EQ (panel.presetBar.getRedDotState(), 0);

    // The host automates the morph alone: from Alpha toward Charlie.
    std::thread automation ([&] { setParameter (processor, GrendalAudioProcessor::paramMorphingSlider, 0.5f); });
    automation.join();
    EXPECT_TRUE (testsupport::pumpUntil ("the blend to reach the knob", [&] { return std::abs (panel.wetDryKnob.getValue() - 0.2) <= 1.0e-6; }));
    EXPECT_TRUE (testsupport::pumpUntil ("the knob's write to reach the parameter", [&] { return std::abs (wetDry() - 0.2f) <= 1.0e-6f; }));
}

TEST_F (EditorOpening, RestoresOnTheMessageThreadAndTheABToggleAreNoMorphMove)
{
    holder.openOnScreen();
    auto& panel = holder.panel();
    auto& processor = holder.proc();

    panel.presetBar.presetCombo.setSelectedItemIndex (1, juce::sendNotificationSync);   // Alpha
    panel.morphTargetMenu.morphCombo.setSelectedItemIndex (3, juce::sendNotificationSync);   // Charlie
    paintAndTick();
    dragMorphTo (0.5);
    EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.2, 1.0e-6);

    // Slot B gets the morph at 0.5 with wet/dry turned to 0.9 after it.
    holder.catchUp();
    setParameter (processor, GrendalAudioProcessor::paramWetDry, 0.9f);
    panel.buttonClicked (&panel.abCopyButton);

    // A restore of a state whose morph stands elsewhere keeps its own knobs.
    restoreProject (processor);
    paintAndTick();
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    EXPECT_NEAR (wetDry(), 0.234f, 1.0e-6f);

    // The toggle brings each slot back as it was, never a blend at its
    // morph position (0.2 for B, 0.16 for A).
    panel.abToggle.setToggleState (false, juce::dontSendNotification);
    panel.buttonClicked (&panel.abToggle);
    paintAndTick();
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    EXPECT_NEAR (wetDry(), 0.9f, 1.0e-6f);

    panel.abToggle.setToggleState (true, juce::dontSendNotification);
    panel.buttonClicked (&panel.abToggle);
    paintAndTick();
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    EXPECT_NEAR (wetDry(), 0.234f, 1.0e-6f);

    // The user's next drag is a morph move again.
    dragMorphTo (1.0);
    EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.3, 1.0e-6);
}

TEST_F (EditorOpening, APickThatLoadsNothingInAChangedFolderLeavesTheMorphOnTheLoadedPreset)
{
    writeBytes (holder.presetFolder().getChildFile ("Bravo.Qampreset"), blockFromXml (presetXml ("2", {}, "Other")));
    holder.openOnScreen();
    auto& panel = holder.panel();

    panel.presetBar.presetCombo.setSelectedItemIndex (1, juce::sendNotificationSync);   // Alpha
    panel.morphTargetMenu.morphCombo.setSelectedItemIndex (3, juce::sendNotificationSync);   // Charlie
    paintAndTick();

    // Another instance adds a preset before Alpha; then Bravo, as the menu
    // still shows it, is picked: it loads nothing.
    holder.addPreset ("Aardvark", presetTree (0.9f, 0, 2.9f));
    panel.presetBar.presetCombo.setSelectedItemIndex (2, juce::sendNotificationSync);
    paintAndTick();
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    ASSERT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");

    dragMorphTo (0.5);
    EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.2, 1.0e-6);
}

TEST_F (EditorOpening, ShownAgainBothMenusListTheFolderQuietly)
{
    auto& processor = holder.makeProcessor();
    restoreProject (processor);
    const auto restored = testsupport::saveText (processor);

    auto& editor = holder.openOnScreen();
    auto& panel = holder.panel();
    holder.settle();
    ASSERT_EQ (panel.presetBar.presetCombo.getSelectedItemIndex(), 1);

    // Hidden until the panel's poll has found it so, then shown again.
    editor.setVisible (false);
    ASSERT_TRUE (testsupport::pumpPastTimers (EditorHolder::panelPollMs));
    holder.addPreset ("Aardvark", presetTree (0.9f, 0, 2.9f));
    editor.setVisible (true);
    testsupport::sendWindowRequests();
    ASSERT_TRUE (testsupport::pumpUntil ("the menus to list the folder again", [&] { return panel.presetBar.presetCombo.getNumItems() == 5; }));
    holder.settle();
    holder.letTimersRun (EditorHolder::presetBarTickMs);

    // Listed, on the same files, Alpha's new position stored; nothing loaded.
    EXPECT_EQ (panel.presetBar.presetCombo.getNumItems(), 5);
    EXPECT_EQ (panel.presetBar.presetCombo.getSelectedItemIndex(), 2);
    EXPECT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
    EXPECT_EQ ((int) processor.currentPresetIndex.load(), 2);
    EXPECT_EQ (panel.morphTargetMenu.morphCombo.getNumItems(), 5);
    EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");
    EXPECT_EQ (panel.morphTargetMenu.morphChanged, 0);

    auto wanted = juce::parseXML (restored);
    ASSERT_NE (wanted, nullptr);

    for (auto* child : wanted->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "pIndex")
            child->setAttribute ("value", 2.0);

    const auto state = juce::parseXML (testsupport::saveText (processor));
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->isEquivalentTo (wanted.get(), false)) << state->toString();

    holder.takeOffScreen();
}
